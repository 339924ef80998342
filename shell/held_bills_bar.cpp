/*
 * Shows the bills on hold as a row of checkable buttons fed by a live query, and turns a click or
 * a Ctrl+number into a navigation request. The query's dataChanged copies its result into m_bills
 * and calls rebuild, which replaces every widget in the row. setCurrent remembers the shown
 * screen, so each rebuild and each open can re-light the button whose draft key matches it.
 * heldBillTarget reads the screen stored with a bill and falls back to the bill screen on its
 * draft key.
 */
#include "shell/held_bills_bar.h"

#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/units/format.h"

namespace shell {

NavEntry heldBillTarget(const HeldBill& bill) {
    const NavEntry fallback{"sale.bill", {{"draftKey", bill.draftKey}}};
    // Parsed with exceptions off: bad JSON gives a discarded value, which is not an object, so it
    // takes the fallback.
    const auto stored = nlohmann::json::parse(bill.route, nullptr, false);
    // The stored route must be a string and, below, non-empty; {"route": 3} and {"route": ""} both
    // give sale.bill on the draft key.
    if (!stored.is_object() || !stored.contains("route") || !stored["route"].is_string()) return fallback;
    const std::string route = stored["route"].get<std::string>();
    if (route.empty()) return fallback;
    nlohmann::json params = nlohmann::json::object();
    // params may be absent, leaving an empty object, but if present it must be an object;
    // {"route":"x","params":[1]} falls back and does not keep "x".
    if (stored.contains("params")) {
        if (!stored["params"].is_object()) return fallback;
        params = stored["params"];
    }
    return {route, params};
}

HeldBillsBar::HeldBillsBar(const UiContext& ui, QWidget* parent) : QWidget(parent), m_ui(ui) {
    setObjectName("heldBills");
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    // Until dataChanged first fires m_bills is empty, so the constructor's rebuild shows the
    // no-held-bills label.
    m_query = std::make_unique<LiveQuery<std::vector<HeldBill>>>(
        m_ui.current, [](app::db::Session& s) { return app::sale::readHeldBills(s); });
    connect(m_query.get(), &LiveQueryBase::dataChanged, this, [this] {
        m_bills = *m_query->data();
        rebuild();
    });
    rebuild();
}

HeldBillsBar::~HeldBillsBar() = default;

void HeldBillsBar::start() { m_query->start(); }

void HeldBillsBar::rebuild() {
    // takeAt(0) empties the layout, including the stretch spacer, which has no widget. Widgets are
    // hidden at once so they leave the screen now, and are deleted later by the event loop.
    while (auto* item = m_row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // m_buttons points at widgets just scheduled for deletion, so it is emptied before any index
    // is used again.
    m_buttons.clear();
    if (m_bills.empty()) {
        auto* none = new QLabel(m_ui.text("shell", "noHeldBills"), this);
        none->setObjectName("noHeldBills");
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        setTextRole(none, TextRole::Caption);
        m_row->addWidget(none, 1);
        return;
    }
    auto* title = new QLabel(m_ui.text("shell", "heldTitle"), this);
    title->setTextFormat(Qt::PlainText);
    m_row->addWidget(title);
    for (std::size_t i = 0; i < m_bills.size(); ++i) {
        const auto& bill = m_bills[i];
        // Positions are 1-based to match Ctrl+number and the numbered fallback name; the third
        // bill is position 3.
        const int position = static_cast<int>(i) + 1;
        // The party name wins when non-empty, else the label. A party name of only spaces is
        // chosen over the label, then fails the trim check and becomes the numbered "heldBill"
        // text.
        QString name = QString::fromStdString(!bill.partyName.empty() ? bill.partyName : bill.label);
        if (name.trimmed().isEmpty()) name = m_ui.text("shell", "heldBill", {{"n", std::int64_t(position)}});
        QString text = name + QStringLiteral("  ") +
                       QString::fromStdString(app::units::formatMoney(app::Paise{bill.total}, app::units::kInr));
        // Only positions 1 to kKeyed (5) get a shortcut hint; a sixth bill shows none.
        if (position <= kKeyed) text += QStringLiteral("  Ctrl+%1").arg(position);
        // Party names are data: a button shows its text as plain text, and
        // "&" must not turn into a keyboard accelerator.
        text.replace('&', QStringLiteral("&&"));
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("heldBill-%1").arg(position));
        b->setCheckable(true);
        // position is captured by value; the next rebuild makes new buttons with fresh positions.
        connect(b, &QPushButton::clicked, this, [this, position] { open(position); });
        m_row->addWidget(b);
        m_buttons.push_back(b);
    }
    m_row->addStretch(1);
    // Re-applies the remembered screen so the lit button follows the bill when the list changes
    // under it.
    setCurrent(m_current);
}

bool HeldBillsBar::open(int position) {
    // Out-of-range positions, such as Ctrl+4 with three bills, return false and emit nothing.
    if (position < 1 || position > count()) return false;
    const NavEntry target = heldBillTarget(m_bills[static_cast<std::size_t>(position - 1)]);
    setCurrent(m_current);  // a click toggles the button; the navigation decides what is lit
    emit openRequested(target);
    return true;
}

void HeldBillsBar::setCurrent(const NavEntry& entry) {
    m_current = entry;
    const auto& params = entry.params;
    // Only the bill and counter screens work on a draft; any other route gives an empty key and
    // lights nothing.
    const bool onBill = entry.route == "sale.bill" || entry.route == "sale.counter";
    const std::string key = onBill && params.is_object() && params.contains("draftKey") && params["draftKey"].is_string()
                                ? params["draftKey"].get<std::string>()
                                : std::string();
    // Button i belongs to bill i; the empty-key check keeps a bill with an empty draft key from
    // ever being lit.
    for (std::size_t i = 0; i < m_buttons.size() && i < m_bills.size(); ++i)
        m_buttons[i]->setChecked(!key.empty() && m_bills[i].draftKey == key);
}

}  // namespace shell
