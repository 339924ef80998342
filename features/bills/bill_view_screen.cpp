/*
 * Shows one sale document by voucher id: a live query loads the bill, its print data, the company
 * switches and the stored paper into one BillViewData, and each data change calls render, which
 * rebuilds the summary column and redraws the preview. Actions on the bill (paper choice, change,
 * return, cancel, repeat, delivery) come from buttons, chips and screen keys; writes run through
 * onCurrentBook and report failures through say. m_paper holds the paper shown in the preview and
 * is reset from the stored setting on every render.
 */
#include "features/bills/bill_view_screen.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include "app/company/settings.h"
#include "app/sale/sale_save.h"
#include "features/bills/bills_ui.h"
#include "print/bill_layout.h"
#include "print/page_preview.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/navigation.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::bills {

using namespace app::sale;

// Print data and any other fields not named here are never compared, so a difference in them alone
// never makes two values unequal; returns are compared by their ids, in order.
bool BillViewData::operator==(const BillViewData& o) const {
    if (switches != o.switches || paper != o.paper || bill.has_value() != o.bill.has_value()) return false;
    // Both values have no bill, and switches and paper already matched.
    if (!bill) return true;
    const auto& a = *bill;
    const auto& b = *o.bill;
    const auto returnIds = [](const BillView& v) {
        std::vector<std::int64_t> ids;
        for (const auto& r : v.returns) ids.push_back(r.id);
        return ids;
    };
    return a.id == b.id && a.version == b.version && a.status == b.status && a.extras == b.extras &&
           a.history.size() == b.history.size() && a.partyName == b.partyName && returnIds(a) == returnIds(b);
}

namespace {

struct PaperChoice {
    const char* code;
    const char* textKey;
};
// Paper codes shown as chips, each with the key of its label text.
constexpr PaperChoice kPapers[] = {{"a4", "paperA4"}, {"a5", "paperA5"}, {"80mm", "paper80"}, {"58mm", "paper58"}};

// Any stored code not in the list falls back to "80mm": for example an empty setting or "a3" gives
// "80mm".
std::string shownPaper(const std::string& stored) {
    for (const auto& p : kPapers)
        if (stored == p.code) return stored;
    return "80mm";
}


}  // namespace

// The language is read once, when the screen is built, so print data from every later reload of
// the query uses that language. Print data is loaded only when the bill exists.
BillViewScreen::BillViewScreen(const shell::ScreenContext& context, std::int64_t voucherId, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_id(voucherId),
      m_query(context.ui.current, [voucherId, language = context.ui.language.get()](app::db::Session& s) {
          BillViewData got;
          got.bill = loadBillView(s, voucherId);
          if (got.bill) got.print = app::print::billPrintData(s, voucherId, language);
          got.switches = app::company::readSwitches(s);
          got.paper = app::print::readPrintSettings(s).paper;
          return got;
      }) {
    setObjectName("billView");
    const auto& ui = m_ctx.ui;
    auto* outer = new QVBoxLayout(this);
    shell::spaceLayout(outer, 0, 3);

    m_message = shell::plainLabel("", this, "billViewMessage");
    m_message->setWordWrap(true);
    m_message->hide();
    outer->addWidget(m_message);

    // Panel shown in place of the body when the query finds no bill for this id.
    m_gone = new QWidget(this);
    auto* goneLayout = new QVBoxLayout(m_gone);
    shell::spaceLayout(goneLayout, 4, 2);
    goneLayout->addWidget(shell::heading(billsText(ui, "billGone"), m_gone, shell::TextRole::Title, "billGone"));
    auto* back = new shell::KeyButton(billsText(ui, "back"), m_gone);
    back->setObjectName("goneBack");
    connect(back, &QPushButton::clicked, this, [this] { m_ctx.nav.back(); });
    goneLayout->addWidget(back, 0, Qt::AlignLeft);
    goneLayout->addStretch(1);
    m_gone->hide();
    outer->addWidget(m_gone, 1);

    m_body = new QWidget(this);
    auto* body = new QHBoxLayout(m_body);
    shell::spaceLayout(body, 0, 4);
    auto* left = new QVBoxLayout;
    shell::spaceLayout(left, 0, 2);
    left->addWidget(shell::heading(billsText(ui, "howItLooks"), m_body, shell::TextRole::Heading));
    m_paperChips = new shell::ChipRow("paperChips", m_body);
    left->addWidget(m_paperChips);
    connect(m_paperChips, &shell::ChipRow::chosen, this, [this] { choosePaper(m_paperChips->current()); });
    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName("previewScroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview = new print::PagePreview(scroll);
    m_preview->setObjectName("billPreview");
    scroll->setWidget(m_preview);
    // The preview keeps a minimum height even when the summary column is short.
    scroll->setMinimumHeight(shell::space(100));
    left->addWidget(scroll, 1);
    body->addLayout(left, 3);

    // The summary grows with the history; the window's scroll area takes it.
    auto* right = new QWidget(m_body);
    right->setObjectName("billSummary");
    m_summary = new QVBoxLayout(right);
    shell::spaceLayout(m_summary, 0, 2);
    body->addWidget(right, 2, Qt::AlignTop);
    // The body stays hidden until the first result arrives.
    m_body->hide();
    outer->addWidget(m_body, 1);

    // These keys are registered for every bill; changeBill and returnBill repeat the same checks
    // that decide whether their buttons are shown, so a key cannot act on a bill the buttons hide.
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+P"}, [this] {
        printBill(m_ctx, this, m_id, m_paper, [this](const QString& t) { say(t, false); });
    });
    shell::addScreenKey(m_ctx.keys, this, {"F12"},
                        [this] { printLastBill(m_ctx, this, [this](const QString& t) { say(t, false); }); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+B"}, [this] { changeBill(); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+W"}, [this] { returnBill(); });

    // Connected before start so the first result or failure reaches render or say.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error()), true); });
    m_query.start();
}

// False when nothing is loaded yet or the switch is missing from the company's switches.
bool BillViewScreen::switchOn(const std::string& key) const {
    const auto shown = m_query.data();
    if (!shown) return false;
    const auto it = shown->switches.find(key);
    return it != shown->switches.end() && it->second;
}

// Empty text hides the label, which is how a successful cancel clears an earlier message.
void BillViewScreen::say(const QString& text, bool failure) {
    m_message->setText(text);
    shell::setTone(m_message, failure ? shell::Tone::Bad : shell::Tone::Good);
    m_message->setVisible(!text.isEmpty());
}

// Parses m_paper with the 80 mm roll as the fallback, and draws nothing until print data has
// loaded.
void BillViewScreen::renderPreview() {
    const auto shown = m_query.data();
    if (!shown || !shown->print) return;
    const auto paper = app::print::paperFromCode(m_paper).value_or(app::print::Paper::Roll80);
    m_preview->setLayout(print::billLayout(*shown->print, paper, m_ctx.ui.language.texts()));
}

void BillViewScreen::render() {
    const auto shown = m_query.data();
    if (!shown) return;
    const auto& ui = m_ctx.ui;
    // The bill is gone, for example deleted or never existing: only the gone panel with its Back
    // button shows.
    if (!shown->bill) {
        m_body->hide();
        m_gone->show();
        return;
    }
    m_gone->hide();
    m_body->show();
    const BillView& bill = *shown->bill;
    // A paper choice held only in m_paper is overwritten here by the stored setting.
    m_paper = shownPaper(shown->paper);
    std::vector<std::pair<std::string, QString>> papers;
    for (const auto& p : kPapers) papers.emplace_back(p.code, billsText(ui, p.textKey));
    m_paperChips->setChips(papers, m_paper);
    renderPreview();

    // The summary is rebuilt whole: it is a handful of labels and buttons.
    QWidget* host = m_summary->parentWidget();
    // Only one level of nesting is cleared, which covers the figure rows and the action flow added
    // below. deleteLater defers deletion to the event loop, so a widget whose own signal led here
    // is not destroyed while its handler runs.
    while (auto* item = m_summary->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        if (item->layout()) {
            while (auto* inner = item->layout()->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }

    m_summary->addWidget(shell::heading(docName(ui, bill.type) + "  #" + QString::fromStdString(bill.number), host,
                                        shell::TextRole::Title, "billTitle"));
    auto* date = shell::plainLabel(dayText(ui, bill.date), host, "billDate");
    shell::setTone(date, shell::Tone::Muted);
    m_summary->addWidget(date);
    // The badge depends on type, status, total and paid; empty badge text adds no label. Paid
    // shows good, udhaar bad, anything else muted.
    const Badge badge = statusBadge(docTypeCode(bill.type), bill.status, bill.total, bill.paid);
    if (const QString b = badgeText(ui, badge); !b.isEmpty()) {
        auto* l = shell::plainLabel(b, host, "billBadge");
        shell::setTextRole(l, shell::TextRole::Strong);
        shell::setTone(l, badge.kind == BadgeKind::Paid     ? shell::Tone::Good
                          : badge.kind == BadgeKind::Udhaar ? shell::Tone::Bad
                                                            : shell::Tone::Muted);
        m_summary->addWidget(l);
    }
    // A bill with an empty party name shows the walk-in text.
    const QString party = bill.partyName.empty() ? billsText(ui, "walkIn") : QString::fromStdString(bill.partyName);
    // The party name is a link only when the bill has a party and the parties page is registered;
    // otherwise it is a plain label.
    if (bill.partyId && m_ctx.registry.has("parties.page")) {
        auto* b = new shell::KeyButton(party, host);
        b->setObjectName("billParty");
        shell::setButtonKind(b, shell::ButtonKind::Quiet);
        const std::int64_t partyId = *bill.partyId;
        connect(b, &QPushButton::clicked, this, [this, partyId] { m_ctx.nav.go({"parties.page", {{"partyId", partyId}}}); });
        m_summary->addWidget(b, 0, Qt::AlignLeft);
    } else {
        m_summary->addWidget(shell::plainLabel(party, host, "billParty"));
    }
    // One row per figure: label on the left, value right-aligned and taking the spare width.
    const auto figure = [&](const QString& label, const QString& value, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(shell::plainLabel(label, host));
        auto* v = shell::plainLabel(value, host, name);
        shell::setTextRole(v, shell::TextRole::Figure);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(v, 1);
        m_summary->addLayout(row);
    };
    figure(billsText(ui, "total"), money(bill.total), "billTotal");
    // Paid is shown only for active bills.
    if (bill.active()) figure(billsText(ui, "paid"), money(bill.paid), "billPaid");
    if (bill.status == "cancelled" && !bill.cancelReason.empty())
        m_summary->addWidget(shell::plainLabel(billsText(ui, "cancelledReason", {{"reason", bill.cancelReason}}), host,
                                               "billCancelReason"));
    if (bill.status == "converted")
        m_summary->addWidget(shell::plainLabel(billsText(ui, "convertedNote"), host, "billConverted"));

    auto* actions = new shell::FlowLayout;
    shell::spaceLayout(actions, 0, 2);
    const auto action = [&](const QString& text, const char* name, shell::ButtonKind kind, std::function<void()> fn) {
        auto* b = new shell::KeyButton(text, host);
        b->setObjectName(name);
        shell::setButtonKind(b, kind);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        actions->addWidget(b);
        return b;
    };
    // Printing is offered for every bill, whatever its status.
    action(billsText(ui, "print") + "  Ctrl+P", "printBill", shell::ButtonKind::Primary, [this] {
        printBill(m_ctx, this, m_id, m_paper, [this](const QString& t) { say(t, false); });
    });
    // Change, return and convert all open the bill screen, so they appear only for active bills
    // when that screen is registered.
    const bool bills = m_ctx.registry.has("sale.bill");
    if (bill.active() && bills) {
        action(billsText(ui, "change") + "  Alt+B", "changeBill", shell::ButtonKind::Secondary, [this] { changeBill(); });
        if (bill.type == DocType::Sale && switchOn("sales_returns")) {
            auto* r = action(billsText(ui, "returnItems") + "  Alt+W", "returnBill", shell::ButtonKind::Secondary,
                             [this] { returnBill(); });
            r->setToolTip(billsText(ui, "returnHint"));
        }
        // One button per conversion target, named "make_" plus the target's code; it opens a new
        // bill of that type converted from this one.
        for (const DocType target : conversionTargets(bill.type)) {
            const std::string code(docTypeCode(target));
            action(billsText(ui, "make", {{"kind", docName(ui, target).toStdString()}}),
                   ("make_" + code).c_str(), shell::ButtonKind::Secondary, [this, code] {
                       m_ctx.nav.go({"sale.bill", {{"convertFrom", m_id}, {"type", code}}});
                   });
        }
    }
    // Cancelling needs an active bill and the bill.cancel permission.
    if (bill.active() && userMay(m_ctx, "bill.cancel"))
        action(billsText(ui, "cancelBill"), "cancelBill", shell::ButtonKind::Danger, [this] { askCancel(); });
    m_summary->addLayout(actions);

    if (bill.active() && bill.type == DocType::Sale && switchOn("repeat_bills")) {
        m_summary->addWidget(shell::heading(billsText(ui, "repeatTitle"), host, shell::TextRole::Heading));
        auto* chips = new shell::ChipRow("repeatChips", host);
        // A bill with no repeat set shows the "no" chip as chosen.
        const std::string every = bill.extras && bill.extras->repeatEvery ? *bill.extras->repeatEvery : "no";
        chips->setChips({{"no", billsText(ui, "repeatNo")},
                         {"week", billsText(ui, "repeatWeek")},
                         {"month", billsText(ui, "repeatMonth")}},
                        every);
        connect(chips, &shell::ChipRow::chosen, this, [this, chips] { setRepeat(chips->current()); });
        m_summary->addWidget(chips);
        // The next date shows only when both the interval and the next date are set.
        if (bill.extras && bill.extras->repeatEvery && bill.extras->repeatNext)
            m_summary->addWidget(shell::plainLabel(
                billsText(ui, "nextOn", {{"date", dayText(ui, *bill.extras->repeatNext).toStdString()}}), host,
                "repeatNext"));
    }
    // Delivery chips appear only for bills that already carry a delivery status.
    if (bill.active() && bill.extras && bill.extras->deliveryStatus) {
        m_summary->addWidget(shell::heading(billsText(ui, "deliveryTitle"), host, shell::TextRole::Heading));
        auto* chips = new shell::ChipRow("deliveryChips", host);
        chips->setChips({{"pending", billsText(ui, "deliveryPending")},
                         {"out", billsText(ui, "deliveryOut")},
                         {"delivered", billsText(ui, "deliveryDelivered")}},
                        *bill.extras->deliveryStatus);
        connect(chips, &shell::ChipRow::chosen, this, [this, chips] { setDelivery(chips->current()); });
        m_summary->addWidget(chips);
    }

    m_summary->addWidget(shell::heading(billsText(ui, "historyTitle"), host, shell::TextRole::Heading));
    // Each history entry shows its date as either a cancellation or a change, then its change
    // lines and its reason if any.
    for (const auto& h : describeHistory(bill.history, changeTexts(ui))) {
        auto* when = shell::plainLabel(
            billsText(ui, h.cancellation ? "cancelledOn" : "changedOn", {{"date", dayText(ui, h.date).toStdString()}}),
            host);
        shell::setTextRole(when, shell::TextRole::Strong);
        m_summary->addWidget(when);
        for (const auto& c : h.changes) {
            auto* l = shell::plainLabel(QString::fromStdString(c), host);
            l->setWordWrap(true);
            m_summary->addWidget(l);
        }
        if (!h.reason.empty()) {
            auto* l = shell::plainLabel(billsText(ui, "reasonLine", {{"reason", h.reason}}), host);
            shell::setTone(l, shell::Tone::Muted);
            m_summary->addWidget(l);
        }
    }
    // A creation time of ten characters or more is read as ISO UTC and shown as the local date,
    // which can differ from its first ten characters near midnight; if parsing throws, those ten
    // characters are used; shorter strings are shown as they are.
    const std::string made = bill.createdAt.size() >= 10 ? [&] {
        try {
            return app::localDate(app::parseIsoUtc(bill.createdAt));
        } catch (const std::exception&) {
            return bill.createdAt.substr(0, 10);
        }
    }()
                                                         : bill.createdAt;
    auto* madeOn = shell::plainLabel(billsText(ui, "madeOn", {{"date", dayText(ui, made).toStdString()}}), host, "madeOn");
    shell::setTone(madeOn, shell::Tone::Muted);
    m_summary->addWidget(madeOn);

    if (!bill.returns.empty()) {
        m_summary->addWidget(shell::heading(billsText(ui, "returnsTitle"), host, shell::TextRole::Heading));
        for (const auto& r : bill.returns) {
            // Each return links to its own view, labelled with its number and its total after a
            // minus sign.
            auto* b = new shell::KeyButton("#" + QString::fromStdString(r.number) + "  " + QString::fromUtf8("−") +
                                               money(r.total),
                                           host);
            shell::setButtonKind(b, shell::ButtonKind::Quiet);
            const std::int64_t id = r.id;
            connect(b, &QPushButton::clicked, this, [this, id] { m_ctx.nav.go({"sale.view", {{"voucherId", id}}}); });
            m_summary->addWidget(b, 0, Qt::AlignLeft);
        }
    }
    m_summary->addStretch(1);
    // Names and reasons come from data and can be long: they wrap rather than
    // widen the column past the window.
    for (auto* label : host->findChildren<QLabel*>()) label->setWordWrap(true);
}

// Empty or unchanged codes are ignored. The preview redraws at once and the setting is written
// afterwards; the clock is captured by pointer, so the screen's UI context must outlive the write.
void BillViewScreen::choosePaper(const std::string& code) {
    if (code.empty() || code == m_paper) return;
    m_paper = code;
    renderPreview();
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [code, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::company::writeSetting(tx, "print.paper", code, *clock); });
        },
        [this](std::future<void>& r) {
            try {
                r.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()), true);
            }
        });
}

void BillViewScreen::changeBill() {
    const auto shown = m_query.data();
    // The same conditions as the Change button, so Alt+B does nothing where that button is hidden.
    if (!shown || !shown->bill || !shown->bill->active() || !m_ctx.registry.has("sale.bill") || !m_ctx.user) return;
    const std::int64_t user = m_ctx.user->id;
    const std::int64_t id = m_id;
    const std::string date = shown->bill->date;
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [id, user, clock](app::db::Session& s) {
            // The permission check runs in a transaction first; if it throws, the message shows
            // and no navigation happens.
            s.transaction([&](app::db::Tx& tx) { requireMayChange(tx, id, user, std::nullopt, *clock); });
        },
        [this, date, id](std::future<void>& r) {
            try {
                r.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()), true);
                return;
            }
            const auto& ui = m_ctx.ui;
            // A bill dated other than today needs a confirmation before it opens for change; the
            // date is taken from the data at the time of the call.
            if (date != app::today(ui.clock) &&
                !shell::confirm(this, billsText(ui, "oldBillTitle"),
                                billsText(ui, "oldBillBody", {{"date", dayText(ui, date).toStdString()}}),
                                billsText(ui, "changeThis"), billsText(ui, "no"), "oldBillConfirm"))
                return;
            m_ctx.nav.go({"sale.bill", {{"voucherId", id}}});
        });
}

void BillViewScreen::returnBill() {
    const auto shown = m_query.data();
    // The same conditions as the Return button, so Alt+W does nothing where that button is hidden.
    if (!shown || !shown->bill || !shown->bill->active() || shown->bill->type != DocType::Sale ||
        !switchOn("sales_returns") || !m_ctx.registry.has("sale.bill"))
        return;
    m_ctx.nav.go({"sale.bill", {{"returnOf", m_id}}});
}

// Opens a modal dialog listing what the cancel will undo, asks for a reason, and on acceptance
// cancels the bill and offers undo through the toast.
void BillViewScreen::askCancel() {
    const auto shown = m_query.data();
    if (!shown || !shown->bill || !shown->bill->active() || !m_ctx.user) return;
    const BillView& bill = *shown->bill;
    const auto& ui = m_ctx.ui;
    const bool hindi = ui.language.get() == app::text::Language::Hi;

    QDialog dialog(this);
    dialog.setObjectName("cancelDialog");
    dialog.setWindowTitle(billsText(ui, "cancelTitle", {{"number", bill.number}}));
    auto* layout = new QVBoxLayout(&dialog);
    shell::spaceLayout(layout, 4, 2);
    layout->addWidget(shell::heading(billsText(ui, "cancelTitle", {{"number", bill.number}}), &dialog,
                                     shell::TextRole::Title));
    // With Hindi chosen, stock lines use the local item names; otherwise the English ones.
    const CancelEffects effects = cancelEffects(bill, hindi ? ItemNames::Local : ItemNames::English);
    QStringList lines;
    if (effects.udhaarDown)
        lines << billsText(ui, "effectUdhaar", {{"party", bill.partyName}, {"amount", effects.udhaarDown->count()}});
    if (effects.cashOut) lines << billsText(ui, "effectCash", {{"amount", effects.cashOut->count()}});
    for (const auto& s : effects.stock)
        lines << billsText(ui, "effectStock", {{"item", s.item}, {"qty", s.qty.count()}, {"unit", s.unit}});
    // The closing line is added for every bill, after any udhaar, cash and stock lines.
    lines << billsText(ui, "effectStays");
    for (const auto& l : lines) {
        auto* label = shell::plainLabel("•  " + l, &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addWidget(shell::heading(billsText(ui, "why"), &dialog, shell::TextRole::Strong));
    auto* group = new QButtonGroup(&dialog);
    // The last reason is "Other", whose text comes from the field below; the code relies on it
    // staying last.
    const char* reasons[] = {"reasonMistake", "reasonSaidNo", "reasonTwice", "reasonOther"};
    std::vector<QRadioButton*> radios;
    for (const char* key : reasons) {
        auto* r = new QRadioButton(billsText(ui, key), &dialog);
        r->setObjectName(key);
        group->addButton(r);
        layout->addWidget(r);
        radios.push_back(r);
    }
    // The first reason starts checked, so the confirm button starts enabled.
    radios[0]->setChecked(true);
    auto* other = new QLineEdit(&dialog);
    other->setObjectName("otherReason");
    other->hide();
    layout->addWidget(other);
    auto* buttons = new QHBoxLayout;
    auto* no = new shell::KeyButton(billsText(ui, "no"), &dialog);
    no->setObjectName("cancelNo");
    auto* yes = new shell::KeyButton(billsText(ui, "yesCancel"), &dialog);
    yes->setObjectName("yesCancel");
    shell::setButtonKind(yes, shell::ButtonKind::Danger);
    buttons->addStretch(1);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    // The stored reason is the radio's shown text, so it is in the screen's language; for "Other"
    // it is the field text trimmed.
    const auto reason = [radios, other]() -> QString {
        if (radios.back()->isChecked()) return other->text().trimmed();
        for (auto* r : radios)
            if (r->isChecked()) return r->text();
        return {};
    };
    // For example "Other" with only spaces typed trims to empty and keeps the confirm button
    // disabled.
    const auto refresh = [yes, other, radios, reason] {
        other->setVisible(radios.back()->isChecked());
        yes->setEnabled(!reason().isEmpty());
    };
    connect(group, &QButtonGroup::buttonToggled, &dialog, [refresh, radios, other](QAbstractButton*, bool) {
        refresh();
        if (radios.back()->isChecked()) other->setFocus();
    });
    connect(other, &QLineEdit::textChanged, &dialog, [refresh] { refresh(); });
    connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
    yes->setDefault(true);
    refresh();
    // The reason is checked again after the dialog closes, and an empty one cancels nothing.
    if (dialog.exec() != QDialog::Accepted || reason().isEmpty()) return;

    const std::string why = reason().toStdString();
    const std::int64_t user = m_ctx.user->id;
    const std::int64_t id = m_id;
    const app::Clock* clock = &ui.clock;
    shell::onCurrentBook<CancelledBill>(
        ui.current, this,
        [id, why, user, clock](app::db::Session& s) {
            // The cancel runs in one transaction and returns what changed, which the undo needs.
            return s.transaction(
                [&](app::db::Tx& tx) { return cancelBill(tx, id, why, user, std::nullopt, *clock); });
        },
        [this, user, clock](std::future<CancelledBill>& r) {
            CancelledBill done;
            try {
                done = r.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()), true);
                return;
            }
            say({}, false);
            // Without an undo toast the cancel still stands; only the notice is skipped.
            if (!m_ctx.undo) return;
            QStringList details;
            for (const auto& d : app::posting::describeChanges(done.changes, changeTexts(m_ctx.ui))) {
                // At most three change lines go into the notice.
                if (details.size() == 3) break;
                details << QString::fromStdString(d);
            }
            m_ctx.undo->showNotice(billsText(m_ctx.ui, "cancelledNotice", {{"number", done.number}}), details,
                                   [done, user, clock](app::db::Session& s) {
                                       s.transaction([&](app::db::Tx& tx) {
                                           undoCancelBill(tx, done, user, std::nullopt, *clock);
                                       });
                                   });
        });
}

void BillViewScreen::setRepeat(const std::string& code) {
    if (!m_ctx.user) return;
    std::optional<RepeatEvery> every;
    // Any code other than "week" or "month", including "no", clears the repeat.
    if (code == "week") every = RepeatEvery::Week;
    if (code == "month") every = RepeatEvery::Month;
    const std::int64_t user = m_ctx.user->id;
    const std::int64_t id = m_id;
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [id, every, user, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::sale::setRepeat(tx, id, every, user, std::nullopt, *clock); });
        },
        [this](std::future<void>& r) {
            try {
                r.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()), true);
                // On failure the query reloads so the chips return to the stored value.
                m_query.reload();
            }
        });
}

void BillViewScreen::setDelivery(const std::string& status) {
    if (!m_ctx.user) return;
    const std::int64_t user = m_ctx.user->id;
    const std::int64_t id = m_id;
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [id, status, user, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { setDeliveryStatus(tx, id, status, user, std::nullopt, *clock); });
        },
        [this](std::future<void>& r) {
            try {
                r.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()), true);
                // On failure the query reloads so the delivery chips return to the stored status.
                m_query.reload();
            }
        });
}

}  // namespace features::bills
