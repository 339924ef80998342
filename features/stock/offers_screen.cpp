/*
 * Shows the current book's offers as cards in two grids, running and over, split by offerActive
 * against today's date on the UI clock. A live query reads the "offers" company switch and the
 * offer list together, and every dataChanged rebuilds the whole screen through render. Failures
 * from the query and from the actions appear in one message label through say. Toggling, deleting
 * and switching offers on each run as a transaction on the current book through onCurrentBook. A
 * delete also shows an undo notice when the context has an undo host. New and edited offers go
 * through OfferDialog.
 */
#include "features/stock/offers_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/company/settings.h"
#include "features/stock/offer_dialog.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/icons.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/undo_toast.h"

namespace features::stock {

using app::stock::Offer;
using app::stock::OfferKind;

namespace {

// Cards fill each grid row by row: card n goes to row n / 2, column n % 2, so the fifth card (n =
// 4) lands at row 2, column 0.
constexpr int kCardColumns = 2;

// The text parameter maps take std::string values, so QStrings are converted here.
std::string str(const QString& s) { return s.toStdString(); }

// "2 kg" where the unit says something, "2" for pieces or a mix of items.
QString countText(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unit) {
    if (unit.empty() || unit == "pcs") return QString::fromStdString(app::units::formatQuantity(qty, decimals));
    return quantityText(ui, qty, decimals, unit);
}

// The value is read by kind: basis points for Percent, paise for Flat, a milli-quantity for
// FreeItem. The "where" part checks itemId before categoryId, so an offer with both set is
// described by its item.
QString summaryOf(const shell::UiContext& ui, const Offer& o) {
    QString what;
    switch (o.kind) {
        case OfferKind::Percent:
            what = stockText(ui, "offerPercentOff", {{"percent", str(percentText(app::BasisPoints{o.value}))}});
            break;
        case OfferKind::Flat:
            what = stockText(ui, "offerAmountOff", {{"amount", str(moneyText(app::Paise{o.value}))}});
            break;
        case OfferKind::FreeItem: {
            // The free item is the offer's own item when no free item is set or it equals itemId;
            // only the name source changes, while the quantity always uses freeUnit and
            // freeUnitDecimals.
            const bool own = !o.freeItemId || o.freeItemId == o.itemId;
            const Names item = own ? shownNames(ui, o.itemName, o.itemNameLocal)
                                   : shownNames(ui, o.freeItemName, o.freeItemNameLocal);
            what = stockText(ui, "offerFreeQty",
                             {{"qty", str(countText(ui, app::MilliQty{o.value}, o.freeUnitDecimals, o.freeUnit))},
                              {"item", str(item.main)}});
            break;
        }
    }
    QString where;
    if (o.itemId)
        where = stockText(ui, "offerOnItem", {{"item", str(shownNames(ui, o.itemName, o.itemNameLocal).main)}});
    else if (o.categoryId)
        where = stockText(ui, "offerOnCategory",
                          {{"category", str(shownNames(ui, o.categoryName, o.categoryNameLocal).main)}});
    else
        where = stockText(ui, "offerOnBill");
    return stockText(ui, "offerSummary", {{"what", str(what)}, {"where", str(where)}});
}

// Only positive minimums are listed. With neither minimum the result is an empty string, which
// card() uses to leave the line out.
QString conditionsOf(const shell::UiContext& ui, const Offer& o) {
    QStringList parts;
    if (o.minQty.count() > 0)
        parts << stockText(ui, "offerWhenBuying",
                           {{"qty", str(countText(ui, o.minQty, o.itemId ? o.itemUnitDecimals : 3,
                                                  o.itemId ? o.itemUnit : std::string()))}});
    if (o.minBill.count() > 0)
        parts << stockText(ui, "offerBillsOf", {{"amount", str(moneyText(o.minBill, app::units::kInr0))}});
    return parts.join(", ");
}

// With no dates at all the offer reads as open-ended. An empty side shows "…", so an offer with
// only an end date reads from "…" to that day.
QString datesOf(const shell::UiContext& ui, const Offer& o) {
    if (o.startsOn.empty() && o.endsOn.empty()) return stockText(ui, "offerNoEnd");
    const auto side = [&](const std::string& d) { return d.empty() ? std::string("…") : str(dayText(ui, d)); };
    return stockText(ui, "offerDates", {{"from", side(o.startsOn)}, {"to", side(o.endsOn)}});
}

}  // namespace

OffersScreen::OffersScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current, [](app::db::Session& s) {
          const auto switches = app::company::readSwitches(s);
          const auto it = switches.find("offers");
          // A missing "offers" switch counts as off.
          return OffersPage{it != switches.end() && it->second, app::stock::listOffers(s)};
      }) {
    setObjectName("stockOffers");
    const auto& ui = m_ctx.ui;
    // Read once at construction. It decides whether the New button, the edit and delete buttons
    // and the checkboxes are usable.
    m_mayEdit = userMay(m_ctx, "stock.edit");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* top = new QHBoxLayout;
    shell::spaceLayout(top, 0, 3);
    auto* titles = new QVBoxLayout;
    shell::spaceLayout(titles, 0, 1);
    titles->addWidget(shell::heading(stockText(ui, "offersTitle"), this, shell::TextRole::Title, "offersTitle"));
    auto* subtitle = shell::plainLabel(stockText(ui, "offersSubtitle"), this);
    subtitle->setWordWrap(true);
    shell::setTextRole(subtitle, shell::TextRole::Caption);
    titles->addWidget(subtitle);
    top->addLayout(titles, 1);
    m_new = new shell::KeyButton(stockText(ui, "newOffer") + "  Alt+N", this);
    m_new->setObjectName("newOffer");
    shell::setButtonKind(m_new, shell::ButtonKind::Primary);
    m_new->setIcon(shell::icon("newItem", shell::ButtonKind::Primary));
    // Kept hidden until render knows whether offers are switched on.
    m_new->setVisible(false);
    top->addWidget(m_new, 0, Qt::AlignTop);
    layout->addLayout(top);
    connect(m_new, &QPushButton::clicked, this, [this] { openDialog(); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+N"}, [this] {
        // Checks visibility so the shortcut does nothing while offers are off or the user may not
        // edit.
        if (m_new->isVisible()) openDialog();
    });

    m_offBox = new QWidget(this);
    m_offBox->setObjectName("offersOff");
    auto* off = new QVBoxLayout(m_offBox);
    shell::spaceLayout(off, 4, 3);
    shell::markCard(m_offBox);
    auto* offText = shell::plainLabel(stockText(ui, "offersOff"), m_offBox);
    offText->setWordWrap(true);
    off->addWidget(offText);
    // Only users allowed to manage settings get the turn-on button; everyone else sees just the
    // text.
    if (userMay(m_ctx, "settings.manage")) {
        auto* on = new shell::KeyButton(stockText(ui, "offersTurnOn"), m_offBox);
        on->setObjectName("offersTurnOn");
        shell::setButtonKind(on, shell::ButtonKind::Primary);
        connect(on, &QPushButton::clicked, this, [this] { turnOn(); });
        off->addWidget(on, 0, Qt::AlignLeft);
    }
    m_offBox->hide();
    layout->addWidget(m_offBox);

    m_emptyBox = new QWidget(this);
    m_emptyBox->setObjectName("offersEmpty");
    auto* empty = new QVBoxLayout(m_emptyBox);
    shell::spaceLayout(empty, 4, 2);
    shell::markCard(m_emptyBox);
    empty->addWidget(shell::heading(stockText(ui, "noOffersYet"), m_emptyBox));
    auto* emptyBody = shell::plainLabel(stockText(ui, "noOffersBody"), m_emptyBox);
    emptyBody->setWordWrap(true);
    empty->addWidget(emptyBody);
    m_emptyBox->hide();
    layout->addWidget(m_emptyBox);

    m_lists = new QWidget(this);
    auto* lists = new QVBoxLayout(m_lists);
    shell::spaceLayout(lists, 0, 3);
    // Headings start empty; render fills in the counts.
    m_runningHeading = shell::heading("", m_lists, shell::TextRole::Heading, "offersRunning");
    m_running = new QGridLayout;
    shell::spaceLayout(m_running, 0, 3);
    m_overHeading = shell::heading("", m_lists, shell::TextRole::Heading, "offersOver");
    m_over = new QGridLayout;
    shell::spaceLayout(m_over, 0, 3);
    lists->addWidget(m_runningHeading);
    lists->addLayout(m_running);
    lists->addWidget(m_overHeading);
    lists->addLayout(m_over);
    m_lists->hide();
    layout->addWidget(m_lists);

    m_message = shell::plainLabel("", this, "offersMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);
    layout->addStretch(1);

    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    m_query.start();
}

void OffersScreen::render() {
    const auto page = m_query.data();
    // No data yet leaves the screen as it is.
    if (!page) return;
    const auto& ui = m_ctx.ui;
    // Clears any earlier error before the rebuild.
    say({});
    // The cards are made again; the focus goes back to the same control of the same offer.
    const QWidget* focused = QApplication::focusWidget();
    // Only focus inside this screen is kept. Card controls carry the offer id in their object
    // names (e.g. "offerEdit-12"), so the name finds the same control on the same offer after the
    // rebuild.
    const QString keepFocus = focused && isAncestorOf(focused) ? focused->objectName() : QString();

    // Three states: offers off shows only the off card, on with no offers shows the empty card,
    // otherwise the lists.
    m_offBox->setVisible(!page->switchedOn);
    m_new->setVisible(page->switchedOn && m_mayEdit);
    m_emptyBox->setVisible(page->switchedOn && page->offers.empty());
    m_lists->setVisible(page->switchedOn && !page->offers.empty());

    // Empties both grids one item at a time. Widgets go through deleteLater rather than delete, so
    // no card is destroyed while it may still be handling an event.
    for (auto* grid : {m_running, m_over})
        while (auto* item = grid->takeAt(0)) {
            if (auto* w = item->widget()) w->deleteLater();
            delete item;
        }
    // The grids are emptied before this return, so no old cards remain while offers are off.
    if (!page->switchedOn) return;

    const std::string today = app::today(ui.clock);
    std::int64_t running = 0, over = 0;
    for (const Offer& o : page->offers) {
        const bool now = app::stock::offerActive(o, today);
        // n is bound to the counter for the grid the card goes into, so each grid numbers its own
        // cards from 0.
        std::int64_t& n = now ? running : over;
        (now ? m_running : m_over)->addWidget(card(o, now), int(n / kCardColumns), int(n % kCardColumns));
        ++n;
    }
    for (auto* grid : {m_running, m_over})
        for (int c = 0; c < kCardColumns; ++c) grid->setColumnStretch(c, 1);
    m_runningHeading->setText(stockText(ui, "offersRunning", {{"count", running}}));
    m_overHeading->setText(stockText(ui, "offersOver", {{"count", over}}));
    // A heading is hidden when its grid has no cards.
    m_runningHeading->setVisible(running > 0);
    m_overHeading->setVisible(over > 0);

    if (!keepFocus.isEmpty())
        if (auto* w = m_lists->findChild<QWidget*>(keepFocus)) w->setFocus();
}

// Every object name ends in the offer id so render can find the same control again. All text lines
// are gathered first so wrapping, and the muted tone for offers that are over, apply to each one
// alike.
QWidget* OffersScreen::card(const Offer& o, bool running) {
    const auto& ui = m_ctx.ui;
    const QString id = QString::number(o.id);
    auto* card = new QWidget(m_lists);
    card->setObjectName("offerCard-" + id);
    shell::markCard(card);
    auto* l = new QVBoxLayout(card);
    shell::spaceLayout(l, 4, 1);
    QList<QLabel*> lines;
    auto* name = shell::heading(QString::fromStdString(o.name), card, shell::TextRole::Heading);
    name->setObjectName("offerName-" + id);
    lines << name;
    auto* summary = shell::plainLabel(summaryOf(ui, o), card);
    summary->setObjectName("offerSummary-" + id);
    lines << summary;
    if (const QString conditions = conditionsOf(ui, o); !conditions.isEmpty()) {
        auto* c = shell::plainLabel(conditions, card);
        shell::setTextRole(c, shell::TextRole::Caption);
        lines << c;
    }
    if (!o.couponCode.empty()) {
        auto* coupon = shell::plainLabel(stockText(ui, "offerCoupon", {{"code", o.couponCode}}), card);
        shell::setTextRole(coupon, shell::TextRole::Strong);
        lines << coupon;
    }
    auto* dates = shell::plainLabel(datesOf(ui, o), card);
    shell::setTextRole(dates, shell::TextRole::Caption);
    lines << dates;
    for (auto* line : lines) {
        line->setWordWrap(true);
        if (!running) shell::setTone(line, shell::Tone::Muted);
        l->addWidget(line);
    }

    auto* actions = new QHBoxLayout;
    shell::spaceLayout(actions, 0, 2);
    auto* on = new QCheckBox(stockText(ui, "offerIsOn"), card);
    on->setObjectName("offerOn-" + id);
    // Shows the stored on flag, which can differ from running because running also depends on the
    // dates.
    on->setChecked(o.isActive);
    on->setEnabled(m_mayEdit);
    actions->addWidget(on);
    actions->addStretch(1);
    l->addLayout(actions);
    // Connected after setChecked, so setting the initial state does not call setActive. The offer
    // is captured by value.
    connect(on, &QCheckBox::toggled, this, [this, o](bool checked) { setActive(o, checked); });
    if (m_mayEdit) {
        auto* edit = new shell::KeyButton(stockText(ui, "edit"), card);
        edit->setObjectName("offerEdit-" + id);
        edit->setIcon(shell::icon("edit"));
        auto* del = new shell::KeyButton(stockText(ui, "delete"), card);
        del->setObjectName("offerDelete-" + id);
        del->setIcon(shell::icon("trash", shell::ButtonKind::Danger));
        shell::setButtonKind(del, shell::ButtonKind::Danger);
        actions->addWidget(edit);
        actions->addWidget(del);
        const std::int64_t offerId = o.id;
        // Only the id is captured; openDialog looks the offer up again in the latest page.
        connect(edit, &QPushButton::clicked, this, [this, offerId] { openDialog(offerId); });
        connect(del, &QPushButton::clicked, this, [this, o] { remove(o); });
    }
    return card;
}

// No id opens an empty dialog for a new offer. An id missing from the current page opens nothing.
void OffersScreen::openDialog(std::optional<std::int64_t> offerId) {
    const auto page = m_query.data();
    if (!page || !m_mayEdit) return;
    std::optional<Offer> offer;
    if (offerId) {
        for (const auto& o : page->offers)
            if (o.id == *offerId) offer = o;
        if (!offer) return;
    }
    auto* dialog = new OfferDialog(m_ctx, offer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog without blocking, and WA_DeleteOnClose frees it when it closes.
    dialog->open();
}

void OffersScreen::setActive(const Offer& offer, bool on) {
    // With no signed-in user nothing is written.
    if (!m_ctx.user) return;
    const std::int64_t id = offer.id, userId = m_ctx.user->id;
    const app::Clock& clock = m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [id, on, userId, &clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::stock::setOfferActive(tx, id, on, userId, clock); });
        },
        [this](std::future<void>& result) {
            try {
                result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                // The checkbox already shows the new state, so the offers are read again to
                // rebuild the cards from what is stored.
                m_query.reload();
            }
        });
}

void OffersScreen::remove(const Offer& offer) {
    if (!m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    // Nothing is deleted unless the user confirms.
    if (!shell::confirm(this, stockText(ui, "offerDeleteAsk", {{"name", offer.name}}), stockText(ui, "offerDeleteBody"),
                        stockText(ui, "delete"), stockText(ui, "keep"), "offerDeleteConfirm"))
        return;
    const std::int64_t id = offer.id, userId = m_ctx.user->id;
    // The name is copied for the undo notice text.
    const std::string name = offer.name;
    const app::Clock& clock = ui.clock;
    shell::onCurrentBook<void>(
        ui.current, this,
        [id, userId, &clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::stock::deleteOffer(tx, id, userId, clock); });
        },
        [this, id, name, userId, &clock](std::future<void>& result) {
            try {
                result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // Without an undo host the delete simply stands.
            if (!m_ctx.undo) return;
            m_ctx.undo->showNotice(stockText(m_ctx.ui, "offerDeleted", {{"name", name}}), {},
                                   [id, userId, &clock](app::db::Session& s) {
                                       s.transaction([&](app::db::Tx& tx) {
                                           app::stock::undeleteOffer(tx, id, userId, clock);
                                       });
                                   });
        });
}

void OffersScreen::turnOn() {
    // Writes the switch on. Errors go to the message label and nothing is reloaded here.
    if (!m_ctx.user) return;
    const std::int64_t userId = m_ctx.user->id;
    const app::Clock& clock = m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [userId, &clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::stock::switchOffersOn(tx, userId, clock); });
        },
        [this](std::future<void>& result) {
            try {
                result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

void OffersScreen::say(const QString& text) {
    m_message->setText(text);
    // An empty text hides the label.
    m_message->setVisible(!text.isEmpty());
}

}  // namespace features::stock
