#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/ui_context.h"

namespace shell {

enum class Area { Home, Sale, Purchase, Money, Stock, Parties, Reports, Settings };
std::string_view areaCode(Area area);

struct NavEntry {
    std::string route;
    nlohmann::json params = nlohmann::json::object();
    // Parameters compare by their serialised form.
    bool operator==(const NavEntry& o) const { return route == o.route && params.dump() == o.params.dump(); }
};

enum class DetailedOnly { No, Yes };
enum class InPalette { No, Yes };
enum class FullScreen { No, Yes };

struct ScreenContext;

// A further Go-to entry of a screen: a report of the catalog, a section of the
// settings. It opens the screen with `params`.
struct PaletteEntry {
    std::string key;
    std::string titleNamespace;
    std::string titleKey;
    nlohmann::json params = nlohmann::json::object();
    std::vector<std::string> keywords;
    DetailedOnly detailedOnly = DetailedOnly::No;
};

// A screen that is more than its route's title (changing an item rather than
// making one) names itself in this property when it is made; the frame shows
// that name instead.
inline constexpr char kScreenTitleProperty[] = "screenTitle";

using CreateScreen = std::function<QWidget*(const ScreenContext&, const NavEntry&)>;

struct ScreenInfo {
    std::string id;
    Area area = Area::Home;
    std::string titleKey;  // in the `shell` texts
    std::string permission;
    DetailedOnly detailedOnly = DetailedOnly::No;
    InPalette inPalette = InPalette::No;
    FullScreen fullScreen = FullScreen::No;
    std::vector<std::string> keywords;
    // Builds the screen for an entry.
    std::function<QWidget*(const ScreenContext&, const NavEntry&)> create;
    // Extra Go-to entries, asked for each time the palette opens.
    std::function<std::vector<PaletteEntry>()> goToEntries;
    // Offered by Go-to only while this feature switch is on.
    std::string paletteSwitch;
    // Readies what the screen needs (texts, caches) before its first use;
    // the shell calls it for the busiest screens once the frame is idle.
    std::function<void(const UiContext&)> preload;
};

// Every screen the program knows, joined from the areas' route modules.
// Only screens with a component are kept: a screen that is not built is not
// registered, so nothing can lead to it.
class ScreenRegistry {
public:
    // For a screen of the route table its area, title, permission and flags
    // come from the table, whatever `info` says; keywords are joined.
    void add(ScreenInfo info);
    // The component of a screen of the route table; throws std::logic_error
    // for an id the table does not hold.
    void addScreen(std::string_view id, CreateScreen create);
    // Registered with a component: what the rail and Home ask before offering a way there.
    bool has(const std::string& id) const;
    const ScreenInfo* find(const std::string& id) const;
    const std::map<std::string, ScreenInfo>& all() const { return m_screens; }

private:
    std::map<std::string, ScreenInfo> m_screens;
};

// The navigation stack. Guards may answer later (a confirmation): only the
// newest navigation waits; a newer one replaces it, so two never overlap.
class Navigator {
public:
    static constexpr std::size_t kMaxEntries = 50;
    using Answer = std::function<void(bool allow)>;
    using Guard = std::function<void(const NavEntry& target, Answer answer)>;
    using Listener = std::function<void()>;

    Navigator();

    void go(NavEntry entry);
    void replace(NavEntry entry);
    void goFromRail(Area area);
    // Asks the guards like any navigation; false when there is nowhere to go back to.
    bool back();
    void reset();

    const NavEntry& current() const { return m_stack.back(); }
    bool canGoBack() const { return m_stack.size() > 1; }
    std::size_t depth() const { return m_stack.size(); }

    // Returns a function that removes the guard (or listener).
    std::function<void()> addGuard(Guard guard);
    std::function<void()> listen(Listener listener);

private:
    enum class Kind { Push, Replace, Rail, Back };
    void request(Kind kind, NavEntry target, std::vector<NavEntry> railStack);
    void apply(Kind kind, NavEntry target, std::vector<NavEntry> railStack);
    void notify();

    std::vector<NavEntry> m_stack;
    std::map<std::uint64_t, Guard> m_guards;
    std::map<std::uint64_t, Listener> m_listeners;
    std::uint64_t m_nextId = 0;
    std::uint64_t m_pending = 0;  // the navigation allowed to finish
};

std::string_view startScreen(Area area);

}  // namespace shell
