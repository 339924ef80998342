/*
 * Builds the party list screen: a search box, route buttons, two total tiles, a filter chip row
 * and a list of parties with their balances. A LiveQuery runs listKhata on the current session and
 * emits dataChanged, which triggers render. Search edits, chip choices and tile clicks also call
 * render, which reuses the last loaded rows without querying again. render totals the balances
 * into the tiles, filters rows by search text and chip, and rebuilds the list, keeping the
 * selected party through its id stored under kPartyIdRole. Activating a row navigates to
 * parties.page with that id.
 */
#include "features/parties/khata_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/users/users.h"
#include "features/parties/khata_ui.h"
#include "features/parties/parties_ui.h"
#include "shell/app_shell.h"
#include "shell/chips.h"
#include "shell/flow_layout.h"
#include "shell/icons.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::parties {

using app::Paise;
using app::khata::KhataEntry;

namespace {

// Item data role that holds the party id; render reads it to keep the selection across rebuilds,
// and open reads it to navigate. UserRole + 1 stays clear of Qt's own roles.
constexpr int kPartyIdRole = Qt::UserRole + 1;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// "RK" for "Ravi Kumar": the first letters of the first and last words.
QString initials(const QString& name) {
    // Punctuation and symbols are dropped before splitting, so "R. K. (Ravi)" becomes "R K Ravi"
    // and gives "RR". Marks are kept so combining signs stay attached to their letters.
    QString kept;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c.isSpace() || c.isMark()) kept += c;
    const QStringList words = kept.split(' ', Qt::SkipEmptyParts);
    // A name made only of punctuation or spaces yields an empty string, and the row then shows no
    // initials.
    if (words.isEmpty()) return {};
    QString out = words.front().left(1);
    if (words.size() > 1) out += words.back().left(1);
    return out.toUpper();
}

// Case-insensitive substring test on name, nameLocal, phone and city; a hit in any one of them
// keeps the entry.
bool matches(const KhataEntry& e, const QString& text) {
    for (const auto* field : {&e.name, &e.nameLocal, &e.phone, &e.city})
        if (qs(*field).contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

// Widgets are built top to bottom, then signals are wired, and the query is started last so the
// first dataChanged finds every widget in place.
KhataListScreen::KhataListScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current, [](app::db::Session& s) { return app::khata::listKhata(s); }) {
    setObjectName("khataList");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* top = new shell::FlowLayout;
    shell::spaceLayout(top, 0, 2);
    m_search = new QLineEdit(this);
    m_search->setObjectName("khataSearch");
    m_search->setPlaceholderText(partyText(ui, "khataSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(shell::space(90));
    top->addWidget(m_search);
    shell::Navigator* nav = &m_ctx.nav;
    const auto addRoute = [&](const char* route, const QString& text, const char* name) {
        // A route button is created only when the registry knows the route; otherwise the top row
        // simply has fewer buttons.
        if (!m_ctx.registry.has(route)) return;
        auto* b = new shell::KeyButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
        top->addWidget(b);
    };
    addRoute("parties.dues", ui.text("shell", "titlePartiesDues"), "duesList");
    addRoute("parties.birthdays", ui.text("shell", "titlePartiesBirthdays"), "birthdays");
    if (m_ctx.registry.has("parties.edit")) {
        auto* add = new shell::KeyButton(partyText(ui, "newPartyButton") + "  Alt+N", this);
        add->setObjectName("newParty");
        shell::setButtonKind(add, shell::ButtonKind::Primary);
        connect(add, &QPushButton::clicked, this, [nav] { nav->go({"parties.edit", nlohmann::json::object()}); });
        top->addWidget(add);
        // Alt+N does the same as the New party button and is registered only under the same
        // parties.edit check.
        shell::addScreenKey(m_ctx.keys, this, {"Alt+N"}, [nav] { nav->go({"parties.edit", nlohmann::json::object()}); });
    }
    layout->addLayout(top);

    auto* tiles = new shell::FlowLayout;
    shell::spaceLayout(tiles, 0, 3);
    m_oweYou = new shell::CardButton("", "", this);
    m_oweYou->setObjectName("tileOweYou");
    m_youOwe = new shell::CardButton("", "", this);
    m_youOwe->setObjectName("tileYouOwe");
    // Tiles are checkable so they can mirror the chip row; render sets their checked state from
    // the current chip on every pass.
    for (auto* t : {m_oweYou, m_youOwe}) {
        t->setCheckable(true);
        tiles->addWidget(t);
    }
    layout->addLayout(tiles);
    // Each tile toggles its own filter through toggle rather than setting it outright.
    connect(m_oweYou, &QPushButton::clicked, this, [this] { toggle("receive"); });
    connect(m_youOwe, &QPushButton::clicked, this, [this] { toggle("pay"); });

    m_show = new shell::ChipRow("khataShow", this);
    m_show->setChips({{"all", partyText(ui, "showAll")}, {"receive", partyText(ui, "toneReceive")}, {"pay", partyText(ui, "tonePay")}},
                     "all");
    layout->addWidget(m_show);
    connect(m_show, &shell::ChipRow::chosen, this, [this] { render(); });

    m_list = new QListWidget(this);
    m_list->setObjectName("khataRows");
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setMinimumHeight(shell::space(60));
    shell::useRowDelegate(m_list);
    layout->addWidget(m_list, 1);
    m_empty = shell::plainLabel("", this, "khataEmpty");
    m_empty->setWordWrap(true);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_count = shell::plainLabel("", this, "khataCount");
    shell::setTone(m_count, shell::Tone::Muted);
    layout->addWidget(m_count);
    m_message = shell::plainLabel("", this, "khataMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);

    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    // open is passed as the callback, so a row picked from the search box navigates the same way
    // as an activated row.
    shell::steerListFromSearch(m_search, m_list, [this](QListWidgetItem* item) { open(item); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open(item); });
    // A successful load clears any earlier error message before the list is redrawn.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] {
        m_message->hide();
        render();
    });
    // On failure the list keeps its last contents; only the error message is shown.
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    setFocusProxy(m_search);
    m_query.start();
}

// Clicking the tile whose filter is already shown returns to "all": with "receive" current, the
// owe-you tile gives "all", and from "all" it gives "receive". The chip list is set again with the
// new choice, and render is called directly afterwards.
void KhataListScreen::toggle(const std::string& show) {
    const std::string now = m_show->current() == show ? "all" : show;
    m_show->setChips({{"all", partyText(m_ctx.ui, "showAll")},
                      {"receive", partyText(m_ctx.ui, "toneReceive")},
                      {"pay", partyText(m_ctx.ui, "tonePay")}},
                     now);
    render();
}

void KhataListScreen::render() {
    const auto rows = m_query.data();
    // Nothing is drawn until the query has produced data.
    if (!rows) return;
    const auto& ui = m_ctx.ui;
    const std::string show = m_show->current();

    // The totals cover every row, whatever the search or chip, so the tiles do not change while
    // filtering. Positive balances add to owed and negative ones are subtracted from owing, so
    // both totals stay positive: balances 500, -200 and 0 give owed 500 and owing 200, with zero
    // taking the else branch and adding nothing.
    std::int64_t owed = 0, owing = 0;
    for (const auto& e : *rows) {
        if (e.balance.count() > 0) owed += e.balance.count();
        else owing -= e.balance.count();
    }
    m_oweYou->setLines(unsignedMoney(Paise{owed}, app::units::kInr0), partyText(ui, "tileOweYou"));
    m_youOwe->setLines(unsignedMoney(Paise{owing}, app::units::kInr0), partyText(ui, "tileYouOwe"));
    m_oweYou->setChecked(show == "receive");
    m_youOwe->setChecked(show == "pay");

    // Trimming means stray spaces never hide matches; an empty text skips the match test entirely.
    const QString text = m_search->text().trimmed();
    std::vector<const KhataEntry*> shown;
    for (const auto& e : *rows) {
        if (!text.isEmpty() && !matches(e, text)) continue;
        // "receive" keeps only positive balances and "pay" only negative ones, so settled parties
        // appear only under "all".
        if (show == "receive" && e.balance.count() <= 0) continue;
        if (show == "pay" && e.balance.count() >= 0) continue;
        shown.push_back(&e);
    }
    // Who the shop owes most comes first when looking at what it has to pay.
    if (show == "pay" && text.isEmpty())
        std::stable_sort(shown.begin(), shown.end(),
                         [](const KhataEntry* a, const KhataEntry* b) { return a->balance.count() < b->balance.count(); });

    // Records the selected party id before the list is cleared; it is 0 when nothing is selected.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kPartyIdRole).toLongLong() : 0;
    // Updates are switched off while the list is cleared and refilled, so it does not repaint for
    // each added item.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QListWidgetItem* select = nullptr;
    for (const auto* e : shown) {
        const QString name = shownPartyName(ui, e->name, e->nameLocal);
        const BalanceLook look = balanceLook(ui, e->balance, e->kind);
        QString first = initials(name) + "   " + name;
        if (e->kind == app::parties::PartyKind::Supplier) first += "  ·  " + partyText(ui, "badgeSupplier");
        if (e->kind == app::parties::PartyKind::Both) first += "  ·  " + partyText(ui, "badgeBoth");
        QStringList second;
        if (const QString other = otherPartyName(ui, e->name, e->nameLocal); !other.isEmpty()) second << other;
        if (!e->phone.empty()) second << qs(e->phone);
        if (!e->city.empty()) second << qs(e->city);
        QStringList third{unsignedMoney(e->balance) + " " + look.word};
        if (!e->lastDate.empty()) third << partyText(ui, "lastEntry", {{"date", khataDay(ui, e->lastDate).toStdString()}});
        QString all = first;
        if (!second.isEmpty()) all += "\n" + second.join("  ·  ");
        all += "\n" + third.join("  ·  ");
        auto* item = new QListWidgetItem(all, m_list);
        item->setData(kPartyIdRole, QVariant::fromValue<qlonglong>(e->partyId));
        shell::setItemTone(item, look.tone);
        // The first shown row is selected by default and is replaced by the row whose id equals
        // keep if that row appears later. A previously selected party therefore stays selected
        // while it is still shown.
        if (e->partyId == keep || !select) select = item;
    }
    if (select) m_list->setCurrentItem(select);
    m_list->setUpdatesEnabled(true);

    // When nothing is shown, the list is hidden in favour of a message: a getting-started hint
    // when there are no parties at all, otherwise a no-match line quoting the search text.
    const bool none = shown.empty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    if (none) {
        if (rows->empty())
            m_empty->setText(partyText(ui, "noPartiesYet") + "\n" + partyText(ui, "noPartiesHint"));
        else
            m_empty->setText(partyText(ui, "noPartyMatches", {{"query", text.toStdString()}}));
    }
    // The count is of shown rows, not of all parties.
    m_count->setText(partyText(ui, "partyCount", {{"count", static_cast<std::int64_t>(shown.size())}}));
}

// A null item is ignored; otherwise the party id is taken from kPartyIdRole and sent to
// parties.page.
void KhataListScreen::open(QListWidgetItem* item) {
    if (!item) return;
    m_ctx.nav.go({"parties.page", {{"partyId", item->data(kPartyIdRole).toLongLong()}}});
}

}  // namespace features::parties
