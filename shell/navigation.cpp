/*
 * Names each area and the screen it opens with, keeps the registry of buildable screens, and runs
 * the navigation stack. For a screen found in the route table, the table supplies the screen's
 * metadata. Each navigation, whether go, replace, rail or back, passes through request, which asks
 * every guard. The change is applied only once all guards have allowed it and no newer request has
 * begun. apply then changes the stack and notify calls each listener. reset skips the guards
 * entirely. Guard ids, listener ids and navigation tokens all come from the one counter m_nextId.
 */
#include "shell/navigation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "shell/route_table.h"

namespace shell {

std::string_view areaCode(Area area) {
    switch (area) {
        case Area::Home: return "home";
        case Area::Sale: return "sale";
        case Area::Purchase: return "purchase";
        case Area::Money: return "money";
        case Area::Stock: return "stock";
        case Area::Parties: return "parties";
        case Area::Reports: return "reports";
        case Area::Settings: return "settings";
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer.
    return "";
}

// The screen the rail opens for an area; goFromRail stacks it above home unless it is home itself.
std::string_view startScreen(Area area) {
    switch (area) {
        case Area::Home: return "home";
        case Area::Sale: return "sale.list";
        case Area::Purchase: return "purchase.entry";
        case Area::Money: return "money.inout";
        case Area::Stock: return "stock.list";
        case Area::Parties: return "parties.list";
        case Area::Reports: return "reports.home";
        case Area::Settings: return "settings.home";
    }
    // The fallback is a real route, so an unexpected area still lands somewhere openable.
    return "home";
}

// A screen without a component is dropped, so the map only ever holds buildable screens. For an id
// found in the route table, the table's fields overwrite the caller's. Keywords are merged
// instead: each table word is appended unless the caller already listed it.
void ScreenRegistry::add(ScreenInfo info) {
    if (!info.create) return;
    if (const RouteRow* row = findRoute(info.id)) {
        info.area = row->area;
        info.titleKey = std::string(row->titleKey);
        info.permission = std::string(row->permission);
        info.detailedOnly = row->detailedOnly;
        info.inPalette = row->inPalette;
        info.fullScreen = row->fullScreen;
        info.paletteSwitch = std::string(row->paletteSwitch);
        for (auto& word : routeKeywords(*row))
            if (std::find(info.keywords.begin(), info.keywords.end(), word) == info.keywords.end())
                info.keywords.push_back(std::move(word));
    }
    // Copied out so the key never refers into the ScreenInfo being moved into the map;
    // insert_or_assign overwrites an earlier registration of the same id.
    const std::string id = info.id;
    m_screens.insert_or_assign(id, std::move(info));
}

// Precondition: the id is in the route table, otherwise logic_error is thrown; add then takes
// everything but the component from the table.
void ScreenRegistry::addScreen(std::string_view id, CreateScreen create) {
    if (!findRoute(id)) throw std::logic_error("screen not in the route table: " + std::string(id));
    ScreenInfo info;
    info.id = std::string(id);
    info.create = std::move(create);
    add(std::move(info));
}

// An unknown id gives false rather than throwing.
bool ScreenRegistry::has(const std::string& id) const {
    const ScreenInfo* info = find(id);
    return info && info->create;
}

// The pointer stays valid while other ids are added, since std::map nodes do not move. A later add
// for the same id overwrites what it points to.
const ScreenInfo* ScreenRegistry::find(const std::string& id) const {
    const auto it = m_screens.find(id);
    return it == m_screens.end() ? nullptr : &it->second;
}

// The stack is never empty, which current() relies on: Back pops only above one entry, Push trims
// to the newest kMaxEntries, and every rail stack holds at least home.
Navigator::Navigator() { m_stack.push_back({"home", nlohmann::json::object()}); }

// Only an entry equal to the top is skipped, route and serialised params alike. apply checks
// again, because the top may change while the guards are still answering.
void Navigator::go(NavEntry entry) {
    if (entry == current()) return;
    request(Kind::Push, std::move(entry), {});
}

void Navigator::replace(NavEntry entry) { request(Kind::Replace, std::move(entry), {}); }

// The whole new stack is built now: home alone for Area::Home, otherwise home with the area's
// start screen on top. For example, Stock gives home and stock.list, depth 2. The guards are shown
// that top entry as the target.
void Navigator::goFromRail(Area area) {
    std::vector<NavEntry> stack{{"home", nlohmann::json::object()}};
    const std::string start(startScreen(area));
    if (start != "home") stack.push_back({start, nlohmann::json::object()});
    NavEntry target = stack.back();
    request(Kind::Rail, std::move(target), std::move(stack));
}

// The guards see the entry below the top as the target; the pop itself happens later, in apply.
bool Navigator::back() {
    if (!canGoBack()) return false;
    // Leaving by Back or Esc is leaving too: a form with unsaved typing may ask first.
    request(Kind::Back, m_stack[m_stack.size() - 2], {});
    return true;
}

// Zeroing m_pending makes any waiting navigation's late answer fail its token check. Tokens start
// at 1, so none matches 0.
void Navigator::reset() {
    m_pending = 0;
    m_stack.assign(1, {"home", nlohmann::json::object()});
    notify();
}

// Each request takes a fresh token and becomes the only navigation allowed to land; an older one
// still waiting is dropped when its last answer arrives.
void Navigator::request(Kind kind, NavEntry target, std::vector<NavEntry> railStack) {
    const std::uint64_t token = ++m_nextId;
    m_pending = token;
    // Every guard must agree; the count lives as long as the last answer.
    struct Vote {
        std::size_t waiting;
        bool refused = false;
    };
    // The guards are copied first, so a guard that adds or removes guards while being called does
    // not disturb the map being walked.
    std::vector<Guard> guards;
    for (const auto& [id, g] : m_guards) guards.push_back(g);
    // One extra vote belongs to the request itself and is cast by settle(true) after every guard
    // has been called. So nothing lands while guards are still being asked, even if all of them
    // answer at once. With no guards, waiting starts at 1 and the final settle applies straight
    // away.
    auto vote = std::make_shared<Vote>(Vote{guards.size() + 1});
    // A single refusal sticks in the shared Vote, so a later allow from another guard cannot undo
    // it.
    auto settle = [this, vote, token, kind, target, railStack](bool allow) {
        if (!allow) vote->refused = true;
        if (--vote->waiting > 0) return;
        if (vote->refused || m_pending != token) return;  // refused, or a newer one took over
        m_pending = 0;
        apply(kind, target, railStack);
    };
    for (const auto& g : guards) g(target, settle);
    settle(true);
}

// Push re-checks the top, then trims from the bottom to the newest kMaxEntries. Sixty pushes onto
// depth 3 leave exactly 50 entries, with home among those dropped.
void Navigator::apply(Kind kind, NavEntry target, std::vector<NavEntry> railStack) {
    switch (kind) {
        case Kind::Push:
            if (target == current()) return;
            m_stack.push_back(std::move(target));
            if (m_stack.size() > kMaxEntries)
                m_stack.erase(m_stack.begin(), m_stack.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
            break;
        case Kind::Replace:
            m_stack.back() = std::move(target);
            break;
        case Kind::Rail:
            m_stack = std::move(railStack);
            break;
        case Kind::Back:
            // Back keeps at least one entry, whatever the stack holds by the time the answer
            // comes.
            if (m_stack.size() > 1) m_stack.pop_back();
            break;
    }
    notify();
}

// Listeners are copied first, so one that removes itself or another through its returned function
// does not break the loop.
void Navigator::notify() {
    std::vector<Listener> copy;
    for (const auto& [id, l] : m_listeners) copy.push_back(l);
    for (const auto& l : copy) l();
}

// The returned function erases by id, so calling it again does nothing; it captures this, so it
// must not be called after the Navigator is gone.
std::function<void()> Navigator::addGuard(Guard guard) {
    const auto id = ++m_nextId;
    m_guards.emplace(id, std::move(guard));
    return [this, id] { m_guards.erase(id); };
}

// Same scheme as addGuard: an id from the shared counter, removal by erasing that id.
std::function<void()> Navigator::listen(Listener listener) {
    const auto id = ++m_nextId;
    m_listeners.emplace(id, std::move(listener));
    return [this, id] { m_listeners.erase(id); };
}

}  // namespace shell
