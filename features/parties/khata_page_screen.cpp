/*
 * Builds one party's page: a header with names and kind, a balance card with a credit meter and
 * two action buttons, a details card, and a timeline grouped by month. A LiveQuery loads
 * loadKhataPage for the party id into Loaded, and every dataChanged redraws the whole page from
 * that load. The action buttons, the F5/F6/F8/F9 keys and row activation all read the last load to
 * decide whether the party is a supplier. They then navigate to the money, purchase or sale routes
 * with the party id or a voucher id. Before the first load, and when the load has no page, money,
 * goods and the key handlers do nothing.
 */
#include "features/parties/khata_page_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/clock.h"
#include "app/text/date_format.h"
#include "features/parties/khata_ui.h"
#include "features/parties/parties_ui.h"
#include "shell/app_shell.h"
#include "shell/chips.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::parties {

using app::Paise;
using app::khata::KhataRow;
using app::parties::PartyKind;

namespace {

// Voucher id and type are stored only on timeline rows; month headings and the opening line carry
// neither, and openRow relies on that to ignore them.
constexpr int kVoucherRole = Qt::UserRole + 1;
constexpr int kTypeRole = Qt::UserRole + 2;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The string is parsed only after isCalendarDate accepts it. Year, month and day are read from the
// fixed positions 0–3, 5–6 and 8–9.
std::optional<app::text::CalendarDate> calendarOf(const std::string& date) {
    if (!app::isCalendarDate(date)) return std::nullopt;
    return app::text::CalendarDate{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
}

QString monthHeading(const shell::UiContext& ui, const std::string& date) {
    using namespace app::text;
    const auto d = calendarOf(date);
    // When the date does not parse, its first seven characters are shown as they are.
    if (!d) return qs(date.substr(0, 7));
    return qs(formatDate(ui.language.get(), *d,
                         {DayStyle::Omit, MonthStyle::Long, YearStyle::Numeric, WeekdayStyle::Omit, HourStyle::Omit}));
}

QString dayAndWeekday(const shell::UiContext& ui, const std::string& date) {
    using namespace app::text;
    const auto d = calendarOf(date);
    if (!d) return qs(date);
    return qs(formatDate(ui.language.get(), *d,
                         {DayStyle::Numeric, MonthStyle::Omit, YearStyle::Omit, WeekdayStyle::Short, HourStyle::Omit}));
}

// Known voucher types map to "row_" plus the type as a text key; any other type, including an
// empty one, uses row_other.
QString rowLabel(const shell::UiContext& ui, const std::string& type) {
    for (const char* known : {"sale", "receipt", "purchase", "payment", "credit_note", "debit_note", "journal",
                              "paid_on_bill", "contra"})
        if (type == known) return partyText(ui, std::string("row_") + known);
    return partyText(ui, "row_other");
}

// Only Supplier counts as a supplier. A Both party is handled like a customer for the money and
// goods actions and for the credit meter.
bool isSupplier(PartyKind kind) { return kind == PartyKind::Supplier; }

}  // namespace

// The lambda captures partyId by value, so each load queries the same party for the life of the
// screen.
KhataPageScreen::KhataPageScreen(const shell::ScreenContext& context, std::int64_t partyId, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_partyId(partyId),
      m_query(context.ui.current,
              [partyId](app::db::Session& s) { return Loaded{app::khata::loadKhataPage(s, partyId)}; }) {
    setObjectName("khataPage");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* head = new QHBoxLayout;
    shell::spaceLayout(head, 0, 2);
    auto* names = new QVBoxLayout;
    shell::spaceLayout(names, 0, 1);
    m_kind = shell::plainLabel("", this, "khataKind");
    shell::setTextRole(m_kind, shell::TextRole::Caption);
    m_name = shell::heading("", this, shell::TextRole::Heading, "khataName");
    m_name->setWordWrap(true);
    m_other = shell::plainLabel("", this, "khataOtherName");
    shell::setTone(m_other, shell::Tone::Muted);
    names->addWidget(m_kind);
    names->addWidget(m_name);
    names->addWidget(m_other);
    head->addLayout(names, 1);
    shell::Navigator* nav = &m_ctx.nav;
    // The Edit and Statement buttons are added only when their routes are registered, and each
    // passes this party's id.
    if (m_ctx.registry.has("parties.edit")) {
        auto* edit = new shell::KeyButton(partyText(ui, "editParty"), this);
        edit->setObjectName("khataEdit");
        connect(edit, &QPushButton::clicked, this, [nav, partyId] { nav->go({"parties.edit", {{"partyId", partyId}}}); });
        head->addWidget(edit, 0, Qt::AlignTop);
    }
    if (m_ctx.registry.has("parties.statement")) {
        auto* statement = new shell::KeyButton(partyText(ui, "statementButton"), this);
        statement->setObjectName("khataStatement");
        connect(statement, &QPushButton::clicked, this,
                [nav, partyId] { nav->go({"parties.statement", {{"partyId", partyId}}}); });
        head->addWidget(statement, 0, Qt::AlignTop);
    }
    layout->addLayout(head);

    auto* cards = new QHBoxLayout;
    shell::spaceLayout(cards, 0, 3);
    // Balance, sentence, credit lines, meter and actions are added to the card's own layout in
    // that order, with the action row last.
    auto* balance = shell::card(this, "khataBalanceCard");
    m_balance = shell::plainLabel("", balance, "khataBalance");
    shell::setTextRole(m_balance, shell::TextRole::Display);
    m_sentence = shell::plainLabel("", balance, "khataSentence");
    m_sentence->setWordWrap(true);
    m_creditAbove = shell::plainLabel("", balance, "khataCreditLeft");
    m_meter = new QProgressBar(balance);
    m_meter->setObjectName("khataMeter");
    m_meter->setTextVisible(false);
    // The meter's 0–100 range takes meter->percent directly in render.
    m_meter->setRange(0, 100);
    m_creditBelow = shell::plainLabel("", balance, "khataCreditUsed");
    shell::setTone(m_creditBelow, shell::Tone::Muted);
    auto* actions = new shell::FlowLayout;
    shell::spaceLayout(actions, 0, 2);
    // The goods and money buttons get their text in render, because the text depends on whether
    // the party is a supplier.
    m_goods = new shell::KeyButton(balance);
    m_goods->setObjectName("khataGoods");
    m_money = new shell::KeyButton(balance);
    m_money->setObjectName("khataMoney");
    shell::setButtonKind(m_money, shell::ButtonKind::Primary);
    actions->addWidget(m_goods);
    actions->addWidget(m_money);
    for (QWidget* w : std::initializer_list<QWidget*>{m_balance, m_sentence, m_creditAbove, m_meter, m_creditBelow})
        balance->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(balance->layout())->addLayout(actions);
    cards->addWidget(balance, 3);
    auto* detailsCard = shell::card(this, "khataDetailsCard");
    m_details = shell::plainLabel("", detailsCard, "khataDetails");
    m_details->setWordWrap(true);
    m_details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detailsCard->layout()->addWidget(m_details);
    cards->addWidget(detailsCard, 2);
    layout->addLayout(cards);

    layout->addWidget(shell::heading(partyText(ui, "everyBill"), this, shell::TextRole::Strong));
    m_rows = new QListWidget(this);
    m_rows->setObjectName("khataTimeline");
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rows->setWordWrap(true);
    m_rows->setMinimumHeight(shell::space(40));
    shell::useRowDelegate(m_rows);
    layout->addWidget(m_rows, 1);
    m_empty = shell::plainLabel("", this, "khataTimelineEmpty");
    m_empty->setWordWrap(true);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_message = shell::plainLabel("", this, "khataPageMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);

    connect(m_goods, &QPushButton::clicked, this, [this] { goods(); });
    connect(m_money, &QPushButton::clicked, this, [this] { money(); });
    connect(m_rows, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openRow(item); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    // The error stays visible until the next successful render hides it.
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    // The page answers the key of the money its party brings: F5 pays a
    // supplier, F6 takes money from anyone else.
    const auto moneyKey = [this](bool supplierKey) {
        // The data is read when the key is pressed, so a key's meaning follows the party kind: for
        // a supplier only F5 acts, and for customers and Both parties only F6 does.
        const auto loaded = m_query.data();
        if (loaded && loaded->page && isSupplier(loaded->page->kind) == supplierKey) money();
    };
    shell::addScreenKey(m_ctx.keys, this, {"F5"}, [moneyKey] { moneyKey(true); });
    shell::addScreenKey(m_ctx.keys, this, {"F6"}, [moneyKey] { moneyKey(false); });
    // F8 and F9 both call goods, which picks the purchase or sale screen from the party kind.
    shell::addScreenKey(m_ctx.keys, this, {"F8", "F9"}, [this] { goods(); });
    // Focusing the page puts focus on the money button.
    setFocusProxy(m_money);
    m_query.start();
}

// Uses tab "out" for a supplier and "in" otherwise. It does nothing without a loaded page or
// without the money.inout route.
void KhataPageScreen::money() {
    const auto loaded = m_query.data();
    if (!loaded || !loaded->page) return;
    if (!m_ctx.registry.has("money.inout")) return;
    m_ctx.nav.go({"money.inout", {{"tab", isSupplier(loaded->page->kind) ? "out" : "in"}, {"partyId", m_partyId}}});
}

// When the chosen route is not registered, the press is skipped without any message.
void KhataPageScreen::goods() {
    const auto loaded = m_query.data();
    if (!loaded || !loaded->page) return;
    const char* route = isSupplier(loaded->page->kind) ? "purchase.entry" : "sale.bill";
    if (m_ctx.registry.has(route)) m_ctx.nav.go({route, {{"partyId", m_partyId}}});
}

void KhataPageScreen::render() {
    const auto loaded = m_query.data();
    if (!loaded) return;
    const auto& ui = m_ctx.ui;
    // Any earlier load error is cleared when fresh data arrives.
    m_message->hide();
    // When the party is not found, the name label shows notInKhata, every other part of the page
    // is hidden, and render returns.
    if (!loaded->page) {
        m_name->setText(partyText(ui, "notInKhata"));
        for (QWidget* w : std::initializer_list<QWidget*>{m_other, m_kind, m_balance, m_sentence, m_creditAbove, m_meter,
                                                          m_creditBelow, m_goods, m_money, m_details, m_rows})
            w->hide();
        return;
    }
    const auto& page = *loaded->page;
    const bool supplier = isSupplier(page.kind);
    const QString name = shownPartyName(ui, page.name, page.nameLocal);
    const QString other = otherPartyName(ui, page.name, page.nameLocal);
    m_name->setText(name);
    m_other->setText(other);
    m_other->setVisible(!other.isEmpty());
    m_kind->setText(page.kind == PartyKind::Supplier ? partyText(ui, "badgeSupplier")
                    : page.kind == PartyKind::Both   ? partyText(ui, "badgeBoth")
                                                     : partyText(ui, "kindCustomer"));

    const BalanceLook look = balanceLook(ui, page.balance, page.kind);
    m_balance->setText(unsignedMoney(page.balance) + "  " + look.word);
    shell::setTone(m_balance, look.tone);
    // Settled is the default, so the Settled case keeps this sentence and only the other three
    // tones replace it.
    const char* sentence = "sentenceSettled";
    switch (app::khata::balanceTone(page.balance, page.kind)) {
    case app::khata::BalanceTone::Receive: sentence = "sentenceReceive"; break;
    case app::khata::BalanceTone::Advance: sentence = "sentenceAdvance"; break;
    case app::khata::BalanceTone::Pay: sentence = "sentencePay"; break;
    case app::khata::BalanceTone::Settled: break;
    }
    m_sentence->setText(partyText(ui, sentence, {{"name", name.toStdString()}}));

    std::optional<app::khata::CreditMeter> meter;
    // The meter is computed only for non-suppliers. When creditMeter returns nothing, the three
    // credit widgets below are hidden together.
    if (!supplier) meter = app::khata::creditMeter(page.creditLimit, page.balance);
    m_creditAbove->setVisible(meter.has_value());
    m_meter->setVisible(meter.has_value());
    m_creditBelow->setVisible(meter.has_value());
    if (meter) {
        const auto& credit = page.credit;
        // A missing amount left counts as zero. credit.over chooses between the over-limit and
        // left wordings, and both show the amount without a sign.
        const Paise left = credit.left.value_or(Paise{0});
        if (credit.over)
            m_creditAbove->setText(partyText(ui, "creditOver", {{"amount", unsignedMoney(left, app::units::kInr0).toStdString()}}));
        else
            m_creditAbove->setText(partyText(ui, "creditLeft", {{"amount", unsignedMoney(left, app::units::kInr0).toStdString()}}));
        // Meter tones map to shell tones; anything other than Bad or Warning is shown as Good.
        const shell::Tone tone = meter->tone == app::khata::MeterTone::Bad       ? shell::Tone::Bad
                                 : meter->tone == app::khata::MeterTone::Warning ? shell::Tone::Warning
                                                                                 : shell::Tone::Good;
        shell::setTone(m_creditAbove, tone);
        shell::setTone(m_meter, tone);
        m_meter->setValue(meter->percent);
        m_creditBelow->setText(partyText(ui, "creditUsed",
                                         {{"used", unsignedMoney(meter->used, app::units::kInr0).toStdString()},
                                          {"limit", unsignedMoney(page.creditLimit.value_or(Paise{0}), app::units::kInr0).toStdString()}}));
    }
    // Each label names the key that triggers the same action: F9 or F8 for goods and F5 or F6 for
    // money, chosen by party kind.
    m_goods->setText(partyText(ui, supplier ? "actionGoodsCame" : "actionBill") + (supplier ? "  F9" : "  F8"));
    m_goods->setVisible(m_ctx.registry.has(supplier ? "purchase.entry" : "sale.bill"));
    m_money->setText(partyText(ui, supplier ? "actionMoneyPaid" : "actionMoneyCame") + (supplier ? "  F5" : "  F6"));
    m_money->setVisible(m_ctx.registry.has("money.inout"));

    QStringList details;
    if (!page.phone.empty()) details << qs(page.phone);
    if (!page.gstin.empty()) details << "GSTIN " + qs(page.gstin);
    if (!page.lastReminder.empty())
        details << partyText(ui, "reminderSent", {{"date", khataDay(ui, page.lastReminder).toStdString()}});
    m_details->setText(details.join("\n"));
    // The whole details card is hidden when there is no phone, GSTIN or reminder to show.
    m_details->parentWidget()->setVisible(!details.isEmpty());

    // The timeline is rebuilt from scratch on every render.
    m_rows->clear();
    std::string month;
    // The timeline is walked from its last row to its first. month holds the current year-month
    // prefix, and a heading is inserted whenever the first seven characters of the date change.
    // Consecutive rows in the same month therefore share one heading.
    for (auto it = page.timeline.rbegin(); it != page.timeline.rend(); ++it) {
        const KhataRow& row = *it;
        if (row.date.substr(0, 7) != month) {
            month = row.date.substr(0, 7);
            auto* heading = new QListWidgetItem(monthHeading(ui, row.date), m_rows);
            // Headings cannot be selected or activated, so keyboard movement and openRow pass over
            // them.
            heading->setFlags(Qt::NoItemFlags);
        }
        QStringList first{dayAndWeekday(ui, row.date), rowLabel(ui, row.type)};
        // paid_on_bill rows leave out the voucher number even when one is present.
        if (row.type != app::khata::kPaidOnBill && !row.number.empty()) first << "#" + qs(row.number);
        QString text = first.join("   ");
        if (!row.narration.empty()) text += "\n" + qs(row.narration);
        // A positive amount gets "+". Zero and negative amounts get the minus sign, and the amount
        // itself is printed without its sign.
        const QString sign = row.amount.count() > 0 ? "+" : "−";
        // The balance after each row uses the same word and kind rules as the header balance.
        const BalanceLook after = balanceLook(ui, row.balance, page.kind);
        text += "\n" + sign + unsignedMoney(row.amount) + "   ·   " +
                partyText(ui, "rowBalance", {{"amount", unsignedMoney(row.balance).toStdString()}, {"word", after.word.toStdString()}});
        auto* item = new QListWidgetItem(text, m_rows);
        item->setData(kVoucherRole, QVariant::fromValue<qlonglong>(row.voucherId));
        item->setData(kTypeRole, qs(row.type));
    }
    // A nonzero opening balance goes after all timeline rows. It carries no voucher role, so
    // activating it does nothing.
    if (page.opening.count() != 0) {
        const BalanceLook opening = balanceLook(ui, page.opening, page.kind);
        new QListWidgetItem(partyText(ui, "openingBalance") + "   " + unsignedMoney(page.opening) + " " + opening.word, m_rows);
    }
    // The empty message appears only when there are no timeline rows and the opening balance is
    // zero.
    const bool none = page.timeline.empty() && page.opening.count() == 0;
    m_rows->setVisible(!none);
    m_empty->setVisible(none);
    if (none) m_empty->setText(partyText(ui, "noRowsYet") + "\n" + partyText(ui, "noRowsHint"));
}

void KhataPageScreen::openRow(QListWidgetItem* item) {
    // Headings and the opening line have no kVoucherRole, so they are rejected here.
    if (!item || !item->data(kVoucherRole).isValid()) return;
    const QString type = item->data(kTypeRole).toString();
    const qlonglong voucher = item->data(kVoucherRole).toLongLong();
    // sale and credit_note open sale.bill, purchase and debit_note open purchase.entry, and other
    // types such as receipts open nothing.
    const char* route = (type == "sale" || type == "credit_note")       ? "sale.bill"
                        : (type == "purchase" || type == "debit_note") ? "purchase.entry"
                                                                        : nullptr;
    if (route && m_ctx.registry.has(route)) m_ctx.nav.go({route, {{"voucherId", voucher}}});
}

}  // namespace features::parties
