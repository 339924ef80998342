/*
 * Shows the company's bills as a searchable, filterable, paged list, with a row of optional tool
 * buttons plus print-last and new-bill actions. Two live queries feed it. m_query returns the rows
 * for the current filter, search and limit; requery() replaces it whenever one of those changes,
 * and its data rebuilds the list in render(). m_head returns bill counts and the company's
 * switches, which renderHead() turns into counted filter chips and tool-button visibility. Paging
 * grows m_limit by one kBillPage at a time, and any new filter or search text drops it back to one
 * page.
 */
#include "features/bills/bill_list_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/company/settings.h"
#include "app/units/format.h"
#include "features/bills/bills_ui.h"
#include "shell/app_shell.h"
#include "shell/flow_layout.h"
#include "shell/icons.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::bills {

using namespace app::sale;

namespace {

// Item data role that holds the voucher id, used to keep the selection across reloads and to open
// the bill.
constexpr int kIdRole = Qt::UserRole + 1;

// A cancelled bill's number is struck through on its own, not the whole row.
QString struck(const QString& text) {
    // Appends the same mark after every character, so "#12" becomes six QChars.
    QString out;
    for (const QChar c : text) {
        out += c;
        out += QChar(0x0336);
    }
    return out;
}

// A tool offered on the bill list: the route it opens, the company switch that shows it, its text
// key and its object name.
struct Tool {
    const char* route;
    const char* switchKey;
    const char* textKey;
    const char* name;
};
constexpr Tool kTools[] = {
    {"restaurant.tables", "restaurant_tables", "toolTables", "toolTables"},
    {"sale.orders", "orders_by_stage", "toolOrders", "toolOrders"},
    {"sale.deliveries", "deliveries", "toolDeliveries", "toolDeliveries"},
    {"sale.repeat", "repeat_bills", "toolRepeat", "toolRepeat"},
    {"sale.commission", "commission", "toolCommission", "toolCommission"},
};

}  // namespace

BillListScreen::BillListScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_query(context.ui.current, {}), m_head(context.ui.current, {}) {
    setObjectName("billList");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* top = new shell::FlowLayout;
    shell::spaceLayout(top, 0, 2);
    m_search = new QLineEdit(this);
    m_search->setObjectName("billSearch");
    m_search->setPlaceholderText(billsText(ui, "searchBills"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(shell::space(90));
    top->addWidget(m_search);
    // A tool whose route is not registered gets no button at all. The rest start hidden until
    // renderHead finds their switch on.
    for (const auto& tool : kTools) {
        if (!m_ctx.registry.has(tool.route)) continue;
        auto* b = new shell::KeyButton(billsText(ui, tool.textKey), this);
        b->setObjectName(tool.name);
        b->hide();
        // The lambda copies the navigator pointer and the route instead of capturing the loop's
        // tool.
        shell::Navigator* nav = &m_ctx.nav;
        const std::string route = tool.route;
        connect(b, &QPushButton::clicked, this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
        top->addWidget(b);
        m_switchButtons.emplace_back(tool.switchKey, b);
    }
    auto* printLast = new shell::KeyButton(billsText(ui, "printLast") + "  F12", this);
    printLast->setObjectName("printLast");
    connect(printLast, &QPushButton::clicked, this, [this] { printLastBill(m_ctx, this, [this](const QString& t) { say(t); }); });
    top->addWidget(printLast);
    if (m_ctx.registry.has("sale.bill")) {
        auto* add = new shell::KeyButton(billsText(ui, "newBill") + "  F8", this);
        add->setObjectName("newBill");
        shell::setButtonKind(add, shell::ButtonKind::Primary);
        add->setIcon(shell::icon("newBill", shell::ButtonKind::Primary));
        connect(add, &QPushButton::clicked, this, [this] { newBill(); });
        top->addWidget(add);
        // F8 is bound only when the bill route exists, just like the button.
        shell::addScreenKey(m_ctx.keys, this, {"F8"}, [this] { newBill(); });
    }
    layout->addLayout(top);

    m_chips = new shell::ChipRow("billChips", this);
    layout->addWidget(m_chips);
    // Picking a chip sets the filter and starts again from one page.
    connect(m_chips, &shell::ChipRow::chosen, this, [this] {
        m_filter = billFilterFromCode(m_chips->current());
        m_limit = kBillPage;
        requery();
    });

    m_message = shell::plainLabel("", this, "billMessage");
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    m_list = new QListWidget(this);
    m_list->setObjectName("billRows");
    shell::useRowDelegate(m_list);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(shell::space(60));
    layout->addWidget(m_list, 1);

    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    shell::spaceLayout(emptyLayout, 4, 2);
    m_emptyTitle = shell::heading("", m_empty, shell::TextRole::Title);
    m_emptyTitle->setObjectName("billEmptyTitle");
    m_emptyBody = shell::plainLabel("", m_empty, "billEmptyBody");
    m_emptyBody->setWordWrap(true);
    shell::setTone(m_emptyBody, shell::Tone::Muted);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyBody);
    if (m_ctx.registry.has("sale.bill")) {
        auto* again = new shell::KeyButton(billsText(ui, "newBill"), m_empty);
        again->setObjectName("emptyNewBill");
        connect(again, &QPushButton::clicked, this, [this] { newBill(); });
        emptyLayout->addWidget(again, 0, Qt::AlignLeft);
    }
    emptyLayout->addStretch(1);
    m_empty->hide();
    layout->addWidget(m_empty, 1);

    auto* bottom = new QHBoxLayout;
    shell::spaceLayout(bottom, 0, 2);
    m_summary = shell::plainLabel("", this, "billSummary");
    shell::setTextRole(m_summary, shell::TextRole::Strong);
    bottom->addWidget(m_summary, 1);
    // Each click asks for one more page; render() shows the button only while the last result
    // filled the limit.
    m_more = new shell::KeyButton(billsText(ui, "showMore"), this);
    m_more->setObjectName("showMore");
    m_more->hide();
    connect(m_more, &QPushButton::clicked, this, [this] {
        m_limit += kBillPage;
        requery();
    });
    bottom->addWidget(m_more);
    layout->addLayout(bottom);

    // Every keystroke replaces the query with the new text and a one-page limit.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_limit = kBillPage;
        requery();
    });
    shell::steerListFromSearch(m_search, m_list, [this](QListWidgetItem* item) { open(item); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open(item); });
    // A failure of either query shows its error text in the message line and leaves the list as it
    // was.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    connect(&m_head, &shell::LiveQueryBase::dataChanged, this, [this] { renderHead(); });
    connect(&m_head, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_head.error())); });
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+F"}, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    shell::addScreenKey(m_ctx.keys, this, {"F12"},
                        [this] { printLastBill(m_ctx, this, [this](const QString& t) { say(t); }); });
    // Focusing the screen puts the cursor in the search box.
    setFocusProxy(m_search);
    // Until the head query answers, there is only the 'all' chip, without a count.
    m_chips->setChips({{"all", billsText(ui, "chipAll")}}, "all");
    // The list query is set before start, so its first run uses the initial filter, search and
    // limit.
    requery();
    m_query.start();
    const app::Clock* clock = &m_ctx.ui.clock;
    // The clock pointer refers into m_ctx.ui, which the query reads each time it runs.
    m_head.setQuery([clock](app::db::Session& s) {
        return BillListHead{billCounts(s, *clock), app::company::readSwitches(s)};
    });
    m_head.start();
}

// Copies the filter, search and limit by value, so a query built now runs on this snapshot even if
// the fields change before it runs.
void BillListScreen::requery() {
    const BillFilter filter = m_filter;
    const std::string search = m_search->text().toStdString();
    const int limit = m_limit;
    const app::Clock* clock = &m_ctx.ui.clock;
    m_query.setQuery([filter, search, limit, clock](app::db::Session& s) {
        return listBills(s, filter, search, limit, *clock);
    });
}

void BillListScreen::say(const QString& text) {
    m_message->setText(text);
    // An empty text hides the message line.
    m_message->setVisible(!text.isEmpty());
}

void BillListScreen::renderHead() {
    const auto head = m_head.data();
    // Nothing to do until the head query has produced data.
    if (!head) return;
    const auto& ui = m_ctx.ui;
    for (const auto& [key, button] : m_switchButtons) {
        const auto it = head->switches.find(key);
        // A switch missing from the company's switches hides its button, the same as one set to
        // false.
        button->setVisible(it != head->switches.end() && it->second);
    }
    const auto chip = [&](const char* key, std::int64_t count) {
        return billsText(ui, "chipWithCount", {{"label", billsText(ui, key).toStdString()}, {"n", count}});
    };
    const auto& c = head->counts;
    // Rebuilds the five chips with their counts while keeping the current filter chosen.
    m_chips->setChips({{"all", chip("chipAll", c.all)},
                       {"today", chip("chipToday", c.today)},
                       {"week", chip("chipWeek", c.week)},
                       {"udhaar", chip("chipUdhaar", c.udhaar)},
                       {"cancelled", chip("chipCancelled", c.cancelled)}},
                      billFilterCode(m_filter));
}

void BillListScreen::render() {
    const auto shown = m_query.data();
    if (!shown) return;
    const auto& ui = m_ctx.ui;
    // Id of the row selected before the rebuild, or 0 when none is selected.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kIdRole).toLongLong() : 0;
    const std::string today = app::today(ui.clock);
    // Updates stay off while the list is cleared and refilled, and are turned back on afterwards.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QListWidgetItem* select = nullptr;
    for (const auto& row : *shown) {
        const bool cancelled = row.status == "cancelled";
        QString number = "#" + QString::fromStdString(row.number);
        if (cancelled) number = struck(number);
        QStringList first{number};
        // Sales show no document name; other types, such as credit notes, do.
        if (row.type != "sale") first << docName(ui, row.type);
        first << (row.partyName.empty() ? billsText(ui, "walkIn") : QString::fromStdString(row.partyName));
        first << billsText(ui, "itemCount", {{"count", row.items}});
        QStringList second;
        second << (row.date == today ? billsText(ui, "today") : dayText(ui, row.date, DayShown::WithWeekday));
        // Credit notes carry a minus sign in front of the amount.
        second << (row.type == "credit_note" ? QString::fromUtf8("−") : QString()) + money(row.total);
        const Badge badge = statusBadge(row.type, row.status, row.total, row.paid);
        if (const QString b = badgeText(ui, badge); !b.isEmpty()) second << b;
        auto* item = new QListWidgetItem(first.join("  ·  ") + "\n" + second.join("  ·  "), m_list);
        item->setData(kIdRole, QVariant::fromValue<qlonglong>(row.id));
        if (badge.kind == BadgeKind::Cancelled)
            shell::setItemTone(item, shell::Tone::Muted);
        else if (badge.kind == BadgeKind::Udhaar)
            shell::setItemTone(item, shell::Tone::Bad);
        // Selects the first row unless a later row has the kept id. Rows 9, 7, 5 with 7 kept end
        // with 7 selected; if 7 is gone, 9 stays selected.
        if (row.id == keep || !select) select = item;
    }
    if (select) m_list->setCurrentItem(select);
    m_list->setUpdatesEnabled(true);

    const bool none = shown->empty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // The search text, as billSearchText returns it, decides which of the two empty states is
    // shown.
    const QString query = QString::fromStdString(billSearchText(m_search->text().toStdString()));
    // No bills and no search shows the general empty message with its body. With a search, the
    // title reports no match, quotes the search, and hides the body.
    if (none && query.isEmpty()) {
        m_emptyTitle->setText(billsText(ui, "emptyTitle"));
        m_emptyBody->setText(billsText(ui, "emptyBody"));
        m_emptyBody->show();
    } else if (none) {
        m_emptyTitle->setText(billsText(ui, "noMatch", {{"query", query.toStdString()}}));
        m_emptyBody->hide();
    }
    // A result that fills the limit may have more behind it: under a limit of 50, 50 rows show the
    // button and 49 rows do not.
    m_more->setVisible(static_cast<int>(shown->size()) >= m_limit);
    // listTotalRupees gives whole rupees, which are multiplied by 100 into paise before being
    // formatted with kInr0.
    m_summary->setText(billsText(ui, "billCount", {{"count", static_cast<std::int64_t>(shown->size())}}) +
                       " · " +
                       billsText(ui, "listTotal",
                                 {{"amount", app::units::formatMoney(app::Paise{listTotalRupees(*shown) * 100},
                                                                     app::units::kInr0)}}));
}

void BillListScreen::open(QListWidgetItem* item) {
    // Activation with no item does nothing.
    if (!item) return;
    // Opens the bill by the voucher id stored on its row.
    m_ctx.nav.go({"sale.view", {{"voucherId", item->data(kIdRole).toLongLong()}}});
}

void BillListScreen::newBill() {
    // Does nothing when the bill route is not registered.
    if (m_ctx.registry.has("sale.bill")) m_ctx.nav.go({"sale.bill", nlohmann::json::object()});
}

}  // namespace features::bills
