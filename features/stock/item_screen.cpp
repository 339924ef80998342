/*
 * Shows one item's page: a live query loads the ItemPage for the item and today's date, and every
 * dataChanged rebuilds the whole body through render(). render() puts the header and a set of
 * cards into a fresh body widget, choosing the cards by the item's kind, parent, tracking and
 * recipe, and restores focus. Delete, add serials and add variant run their writes in a
 * transaction on the current book through onCurrentBook, show any error in the message label, and
 * offer an undo through the shell's toast. Delete also passes through the permission gate and a
 * confirm box, and it goes back once the item is in the trash.
 */
#include "features/stock/item_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/safety/bring_back.h"
#include "app/stock/items.h"
#include "features/stock/item_row.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/icons.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::stock {

using namespace app::stock;
using app::MilliQty;
using app::Paise;

namespace {

// Thirty bars, one a day, today on the right.
class SalesChart : public QWidget {
public:
    // Takes ownership of the daily quantities; the first entry is the oldest day.
    SalesChart(std::vector<MilliQty> days, QWidget* parent) : QWidget(parent), m_days(std::move(days)) {
        setObjectName("salesChart");
        setMinimumHeight(shell::space(12));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {shell::space(60), shell::space(12)}; }

protected:
    // Bars are scaled to the largest day: with days {0, 2000, 4000}, the middle bar gets share 0.5
    // and a height of half of height() - 1.
    void paintEvent(QPaintEvent*) override {
        if (m_days.empty()) return;
        QPainter p(this);
        const auto& colours = shell::currentColours();
        std::int64_t top = 0;
        for (const auto d : m_days) top = std::max(top, d.count());
        const double slot = double(width()) / double(m_days.size());
        // A fifth of each slot, at least one pixel, is left as a gap between bars.
        const int gap = std::max(1, int(slot / 5));
        p.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < m_days.size(); ++i) {
            // Negative days count as zero, and an all-zero month gives every bar share 0.
            const double share = top > 0 ? double(std::max<std::int64_t>(0, m_days[i].count())) / double(top) : 0;
            // Days with no sales still get a one-pixel bar in the border colour, so all thirty
            // slots show.
            const int h = std::max(1, int(share * (height() - 1)));
            p.setBrush(share > 0 ? colours.accent : colours.border);
            p.drawRect(QRectF(i * slot, height() - h, slot - gap, h));
        }
    }

private:
    std::vector<MilliQty> m_days;
};

// A card with its heading added first; callers append rows to its layout.
QWidget* sectionCard(QWidget* parent, const char* name, const QString& title) {
    QWidget* c = shell::card(parent, name);
    c->layout()->addWidget(shell::heading(title, c));
    return c;
}

// A label and its value on one line, the value on the right.
QWidget* valueRow(QWidget* parent, const QString& label, const QString& value, shell::Tone tone = shell::Tone::Normal,
                  const char* name = nullptr) {
    // The label takes the stretch, so the value sits at the right; the name lets tests find the
    // value label, and the tone is set only when it is not Normal.
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    shell::spaceLayout(l, 0, 3);
    l->addWidget(shell::plainLabel(label, row), 1);
    auto* v = shell::plainLabel(value, row, name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shell::setTextRole(v, shell::TextRole::Strong);
    if (tone != shell::Tone::Normal) shell::setTone(v, tone);
    l->addWidget(v);
    return row;
}

// A small caption label for the header's tag row.
QLabel* tag(QWidget* parent, const QString& text) {
    auto* l = shell::plainLabel(text, parent);
    shell::setTextRole(l, shell::TextRole::Caption);
    return l;
}

// Out maps to Bad, Low to Warning, and any other status to Good.
shell::Tone statusTone(StockStatus s) {
    return s == StockStatus::Out ? shell::Tone::Bad : s == StockStatus::Low ? shell::Tone::Warning : shell::Tone::Good;
}

// Maps a movement label to its text key; the return after the switch covers values outside the
// listed labels.
const char* labelKey(MovementLabel label) {
    switch (label) {
        case MovementLabel::Sold: return "moveSold";
        case MovementLabel::Bought: return "moveBought";
        case MovementLabel::CustomerReturned: return "moveCustomerReturned";
        case MovementLabel::ReturnedToSupplier: return "moveReturnedToSupplier";
        case MovementLabel::SentOnChallan: return "moveSentOnChallan";
        case MovementLabel::CameFrom: return "moveCameFrom";
        case MovementLabel::SentTo: return "moveSentTo";
        case MovementLabel::Opening: return "moveOpening";
        case MovementLabel::Counted: return "moveCounted";
        case MovementLabel::Made: return "moveMade";
        case MovementLabel::UsedToMake: return "moveUsedToMake";
        case MovementLabel::Corrected: return "moveCorrected";
    }
    return "moveCorrected";
}

// One past the last row role, so the voucher id does not clash with a role the delegate reads.
constexpr int kVoucherRole = kFillRole + 1;

}  // namespace

// Today is fixed when the screen is built, and the query captures it by value, so the load, the
// expiry states and the today's-rate check all use the same day while the screen lives.
ItemScreen::ItemScreen(const shell::ScreenContext& context, std::int64_t itemId, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_itemId(itemId),
      m_today(app::today(context.ui.clock)),
      m_query(context.ui.current,
              [itemId, today = m_today](app::db::Session& s) { return loadItemPage(s, itemId, today); }),
      m_gate(context.ui) {
    // The message label sits at index 0 and a stretch follows it; render() inserts the body at
    // index 1, between them.
    setObjectName("itemPage");
    m_layout = new QVBoxLayout(this);
    shell::spaceLayout(m_layout, 0, 3);
    m_message = shell::plainLabel("", this, "itemMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->setWordWrap(true);
    m_message->hide();
    m_layout->addWidget(m_message);
    m_layout->addStretch();
    // Each new result rebuilds the page; a failure only shows the error text and leaves the last
    // body in place.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    // Ctrl+E is added only when the edit screen is registered and the user has the edit right, the
    // same rule as the Edit button.
    if (m_ctx.registry.has("stock.edit") && userMay(m_ctx, "stock.edit"))
        shell::addScreenKey(m_ctx.keys, this, {"Ctrl+E"}, [this] { edit(); });
    // Started only after both handlers are connected.
    m_query.start();
}

// Needs a loaded, existing page, because it reads the unit and its decimals from the current query
// data; it is called only while render() builds the cards.
QString ItemScreen::qty(MilliQty q) const {
    const auto& page = *m_query.data();
    return quantityText(m_ctx.ui, q, page->unitDecimals, page->item.unit);
}

// An empty outer result means nothing has loaded yet; an empty inner one means the item is gone.
void ItemScreen::render() {
    const auto loaded = m_query.data();
    if (!loaded) return;
    const auto& ui = m_ctx.ui;
    // Taken before the old body goes, so the focus can be moved into the new body if it was in the
    // old one.
    const bool hadFocus = m_body && m_body->isAncestorOf(focusWidget());
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        // The old body is hidden and deleted later, after control returns to the event loop.
        m_body->deleteLater();
    }
    m_message->hide();
    m_body = new QWidget(this);
    m_body->setObjectName("itemBody");
    auto* body = new QVBoxLayout(m_body);
    shell::spaceLayout(body, 0, 4);
    m_layout->insertWidget(1, m_body);

    // For a gone item the page shows only a heading and a Back button, which becomes the focus
    // proxy.
    if (!*loaded) {
        body->addWidget(shell::heading(ui.text("errors", "itemGone"), m_body, shell::TextRole::Heading, "itemGone"));
        auto* back = new shell::KeyButton(ui.text("shell", "back"), m_body);
        back->setObjectName("goBack");
        connect(back, &QPushButton::clicked, this, [this] { m_ctx.nav.back(); });
        body->addWidget(back, 0, Qt::AlignLeft);
        setFocusProxy(back);
        back->setFocus();
        return;
    }
    const ItemPage& page = **loaded;
    body->addWidget(headerPart(page));

    // The three main cards share a flow layout and have a minimum width, so they wrap onto more
    // rows on narrow windows.
    auto* cards = new shell::FlowLayout;
    shell::spaceLayout(cards, 0, 3);
    for (QWidget* c : {stockCard(page), ratesCard(page), salesCard(page)}) {
        c->setMinimumWidth(shell::space(64));
        cards->addWidget(c);
    }
    body->addLayout(cards);
    // The batches card shows when the item tracks batches or already has batch rows.
    if (!page.batches.empty() || page.item.trackBatches) body->addWidget(batchesCard(page));
    if (page.item.trackSerials) body->addWidget(serialsCard(page));
    // Only goods that are not variants of another item get a variants card.
    if (!page.parent && page.item.kind == ItemKind::Goods) body->addWidget(variantsCard(page));
    if (page.recipe) body->addWidget(recipeCard(page));
    if (page.item.kind == ItemKind::Goods) body->addWidget(movementsCard(page));
    // Focus moves to Edit, or failing that to the movements list, when it was in the old body,
    // when nothing has focus, or when focus is outside this screen; focus in the message or
    // elsewhere on the page is left alone.
    if (hadFocus || !focusWidget() || !isAncestorOf(focusWidget())) {
        if (auto* first = m_body->findChild<QPushButton*>("editItem")) first->setFocus();
        else if (auto* list = m_body->findChild<QListWidget*>("movements")) list->setFocus();
    }
}

// The title uses the main name from shownNames, with the other spelling muted below it when there
// is one.
QWidget* ItemScreen::headerPart(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    auto* w = new QWidget(m_body);
    auto* l = new QVBoxLayout(w);
    shell::spaceLayout(l, 0, 1);
    const Names names = shownNames(ui, page.item.name, page.item.nameLocal);
    l->addWidget(shell::heading(names.main, w, shell::TextRole::Title, "itemName"));
    if (!names.second.isEmpty()) {
        auto* second = shell::plainLabel(names.second, w, "itemSecondName");
        shell::setTone(second, shell::Tone::Muted);
        l->addWidget(second);
    }
    auto* tags = new shell::FlowLayout;
    shell::spaceLayout(tags, 0, 3);
    if (!page.categoryName.empty()) tags->addWidget(tag(w, shownNames(ui, page.categoryName, page.categoryLocal).main));
    if (page.item.kind == ItemKind::Service) tags->addWidget(tag(w, stockText(ui, "service")));
    if (page.item.dailyRate) tags->addWidget(tag(w, stockText(ui, "tagDailyRate")));
    if (page.item.trackBatches) tags->addWidget(tag(w, stockText(ui, "tagBatches")));
    if (page.item.trackSerials) tags->addWidget(tag(w, stockText(ui, "tagSerials")));
    // A variant shows a quiet button naming its parent item, which opens the parent's page.
    if (page.parent) {
        auto* parent = new QPushButton(
            stockText(ui, "variantOf", {{"name", shownNames(ui, page.parent->name, page.parent->nameLocal).main.toStdString()}}), w);
        parent->setObjectName("parentItem");
        shell::setButtonKind(parent, shell::ButtonKind::Quiet);
        const std::int64_t parentId = page.parent->id;
        connect(parent, &QPushButton::clicked, this, [this, parentId] { m_ctx.nav.go({"stock.item", {{"itemId", parentId}}}); });
        tags->addWidget(parent);
    }
    l->addLayout(tags);

    auto* actions = new shell::FlowLayout;
    shell::spaceLayout(actions, 0, 2);
    // Edit needs both the right and the registered screen, Print label needs only the screen, and
    // Delete needs only the right.
    const bool mayEdit = userMay(m_ctx, "stock.edit");
    if (mayEdit && m_ctx.registry.has("stock.edit")) {
        auto* editButton = new shell::KeyButton(stockText(ui, "edit") + "  Ctrl+E", w);
        editButton->setObjectName("editItem");
        shell::setButtonKind(editButton, shell::ButtonKind::Primary);
        editButton->setIcon(shell::icon("edit", shell::ButtonKind::Primary));
        connect(editButton, &QPushButton::clicked, this, [this] { edit(); });
        actions->addWidget(editButton);
    }
    if (m_ctx.registry.has("stock.labels")) {
        auto* label = new shell::KeyButton(stockText(ui, "printLabel"), w);
        label->setObjectName("printLabel");
        label->setIcon(shell::icon("label"));
        const std::int64_t id = m_itemId;
        connect(label, &QPushButton::clicked, this, [this, id] { m_ctx.nav.go({"stock.labels", {{"itemId", id}}}); });
        actions->addWidget(label);
    }
    if (mayEdit) {
        auto* del = new shell::KeyButton(stockText(ui, "delete"), w);
        del->setObjectName("deleteItem");
        shell::setButtonKind(del, shell::ButtonKind::Danger);
        del->setIcon(shell::icon("trash", shell::ButtonKind::Danger));
        connect(del, &QPushButton::clicked, this, [this] { remove(); });
        actions->addWidget(del);
    }
    l->addLayout(actions);
    return w;
}

// For a service the card shows only a note, with no figure, bar or godowns.
QWidget* ItemScreen::stockCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "stockCard", stockText(ui, "inStock"));
    auto* l = c->layout();
    if (page.item.kind == ItemKind::Service) {
        auto* note = shell::plainLabel(stockText(ui, "serviceNoStock"), c);
        note->setWordWrap(true);
        l->addWidget(note);
        return c;
    }
    // The figure and the badge share the status tone; no badge is shown when the status is Ok.
    const auto status = stockStatus(page.item.kind, page.stock, page.item.minStock);
    auto* figure = shell::plainLabel(qty(page.stock), c, "stockFigure");
    shell::setTextRole(figure, shell::TextRole::Figure);
    shell::setTone(figure, statusTone(status));
    l->addWidget(figure);
    if (status != StockStatus::Ok) {
        auto* badge = shell::plainLabel(stockText(ui, status == StockStatus::Out ? "badgeOut" : "badgeLow"), c, "stockBadge");
        shell::setTone(badge, statusTone(status));
        l->addWidget(badge);
    }
    // The stock is split into whole units of the first conversion: with 25 000 in stock and a
    // factor of 12 000, whole is 2 and the rest is 1 000.
    if (!page.conversions.empty() && page.conversions.front().factor.count() > 0) {
        const auto& first = page.conversions.front();
        // Stock of zero or less gives whole 0, and a zero whole hides the split line.
        const std::int64_t whole = page.stock.count() > 0 ? page.stock.count() / first.factor.count() : 0;
        if (whole > 0) {
            const MilliQty rest{page.stock.count() - whole * first.factor.count()};
            l->addWidget(shell::plainLabel(
                stockText(ui, "altSplit", {{"whole", whole},
                                           {"alt", unitLabel(ui, first.unit).toStdString()},
                                           {"rest", qty(rest).toStdString()}}),
                c, "altSplit"));
        }
    }
    // The bar runs from 0 to 1000 so stockFill's fraction keeps three decimal places.
    auto* bar = new QProgressBar(c);
    bar->setObjectName("stockBar");
    bar->setRange(0, 1000);
    bar->setValue(int(stockFill(page.stock, page.item.minStock) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumHeight(shell::space(2));
    l->addWidget(bar);
    l->addWidget(valueRow(c, stockText(ui, "keepAtLeast"),
                          page.item.minStock.count() > 0 ? qty(page.item.minStock) : stockText(ui, "notSet")));
    // Godown rows show when more than one godown holds stock or the shop has more than one godown;
    // godowns with zero stock are always skipped.
    std::size_t withStock = 0;
    for (const auto& [g, q] : page.byGodown)
        if (q.count() != 0) ++withStock;
    if (withStock > 1 || page.godowns.size() > 1) {
        for (const auto& g : page.godowns) {
            const auto it = page.byGodown.find(g.id);
            if (it == page.byGodown.end() || it->second.count() == 0) continue;
            l->addWidget(valueRow(c, shownNames(ui, g.name, g.nameLocal).main, qty(it->second)));
        }
    }
    // One row for each conversion, giving how much of the item's own unit one other unit holds.
    for (const auto& conv : page.conversions)
        l->addWidget(valueRow(c, stockText(ui, "oneUnitIs", {{"unit", unitLabel(ui, conv.unit).toStdString()}}),
                              qty(conv.factor)));
    return c;
}

QWidget* ItemScreen::ratesCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    const Item& item = page.item;
    QWidget* c = sectionCard(m_body, "ratesCard", stockText(ui, "rates"));
    auto* l = c->layout();
    const std::string unit = unitLabel(ui, item.unit).toStdString();
    l->addWidget(valueRow(c, stockText(ui, "sellingRatePer", {{"unit", unit}}), moneyText(item.saleRate),
                          shell::Tone::Normal, "saleRate"));
    l->addWidget(valueRow(c, stockText(ui, "buyingRate"), moneyText(item.purchaseRate)));
    if (item.mrp) l->addWidget(valueRow(c, stockText(ui, "mrp"), moneyText(*item.mrp)));
    // The margin row appears only when margin() returns a value, toned Good at zero or above and
    // Bad below zero.
    if (const auto m = margin(item))
        l->addWidget(valueRow(c, stockText(ui, "margin"),
                              stockText(ui, "marginValue", {{"amount", moneyText(m->amount).toStdString()},
                                                            {"percent", percentText(m->percent).toStdString()}}),
                              m->amount.count() >= 0 ? shell::Tone::Good : shell::Tone::Bad, "margin"));
    // The HSN code is appended to the GST rate only when it is set.
    QString gst = percentText(item.gstRate);
    if (!item.hsn.empty()) gst += "  ·  " + stockText(ui, "hsnIs", {{"hsn", item.hsn}});
    l->addWidget(valueRow(c, stockText(ui, "gstRate"), gst));
    // Price lists without a rate for this item are left out.
    for (const auto& pr : page.priceRates)
        if (pr.rate) l->addWidget(valueRow(c, QString::fromStdString(pr.name), moneyText(*pr.rate)));
    return c;
}

// Shows the quantity and value sold in the last 30 days, the daily chart and the last purchase, or
// "never" when there is none.
QWidget* ItemScreen::salesCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "salesCard", stockText(ui, "sold30"));
    auto* l = c->layout();
    auto* figure = shell::plainLabel(qty(page.sold30), c, "sold30");
    shell::setTextRole(figure, shell::TextRole::Figure);
    l->addWidget(figure);
    l->addWidget(shell::plainLabel(moneyText(page.soldValue30, app::units::kInr0), c, "soldValue30"));
    l->addWidget(new SalesChart(page.soldByDay, c));
    l->addWidget(valueRow(c, stockText(ui, "lastBought"),
                          page.lastPurchase
                              ? stockText(ui, "boughtOnAt", {{"date", dayText(ui, page.lastPurchase->date).toStdString()},
                                                             {"rate", moneyText(page.lastPurchase->rate).toStdString()}})
                              : stockText(ui, "never")));
    // The front entry of dailyRates is treated as the newest; if its date is not today, the row
    // warns that no rate is set today.
    if (!page.dailyRates.empty()) {
        const auto& newest = page.dailyRates.front();
        l->addWidget(valueRow(c, stockText(ui, "todaysRate"),
                              newest.date == m_today ? moneyText(newest.rate) : stockText(ui, "notSetToday"),
                              newest.date == m_today ? shell::Tone::Normal : shell::Tone::Warning));
    }
    return c;
}

// With no batches, the card shows only an empty note.
QWidget* ItemScreen::batchesCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "batchesCard", stockText(ui, "batches"));
    auto* l = c->layout();
    if (page.batches.empty()) {
        l->addWidget(shell::plainLabel(stockText(ui, "noBatches"), c));
        return c;
    }
    auto* note = shell::plainLabel(stockText(ui, "batchesNote"), c);
    note->setWordWrap(true);
    shell::setTone(note, shell::Tone::Muted);
    l->addWidget(note);
    // Each batch is toned by its expiry: Bad once expired, Warning when soon, Normal otherwise.
    for (const auto& b : page.batches) {
        const Expiry e = expiryState(b.expiry, m_today);
        QString when;
        shell::Tone tone = shell::Tone::Normal;
        switch (e.state) {
            case ExpiryState::None: when = stockText(ui, "noExpiry"); break;
            case ExpiryState::Expired:
                when = stockText(ui, "expired");
                tone = shell::Tone::Bad;
                break;
            // A Soon batch with 0 days left reads as expiring today instead of in 0 days.
            case ExpiryState::Soon:
                when = e.days == 0 ? stockText(ui, "expiresToday") : stockText(ui, "expiresIn", {{"count", e.days}});
                tone = shell::Tone::Warning;
                break;
            case ExpiryState::Ok: when = stockText(ui, "expiresIn", {{"count", e.days}}); break;
        }
        // The label joins the batch number, the expiry text, the date when one is set, and the MRP
        // when one is set.
        QString label = QString::fromStdString(b.batchNo) + "  ·  " + when;
        if (!b.expiry.empty()) label += "  ·  " + dayText(ui, b.expiry);
        if (b.mrp) label += "  ·  " + stockText(ui, "mrp") + " " + moneyText(*b.mrp);
        l->addWidget(valueRow(c, label, stockText(ui, "leftOf", {{"left", qty(b.left).toStdString()},
                                                                 {"received", qty(b.received).toStdString()}}),
                              tone));
    }
    return c;
}

// Counts serials on the shelf and serials sold; a serial with any other status is in neither count
// and is shown as away.
QWidget* ItemScreen::serialsCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "serialsCard", stockText(ui, "serials"));
    auto* l = c->layout();
    std::int64_t inStock = 0, sold = 0;
    for (const auto& s : page.serials) {
        if (s.status == "in_stock") ++inStock;
        if (s.status == "sold") ++sold;
    }
    if (page.serials.empty()) {
        l->addWidget(shell::plainLabel(stockText(ui, "noSerials"), c));
    } else {
        l->addWidget(shell::plainLabel(stockText(ui, "serialsCount", {{"inStock", inStock}, {"sold", sold}}), c));
        for (const auto& s : page.serials) {
            const bool shelf = s.status == "in_stock";
            // Serials on the shelf are toned Good; sold and away ones are muted.
            QString state = stockText(ui, shelf ? "serialOnShelf" : s.status == "sold" ? "serialSold" : "serialAway");
            if (!s.warrantyUntil.empty())
                state += "  ·  " + stockText(ui, "warrantyUntil", {{"date", dayText(ui, s.warrantyUntil).toStdString()}});
            l->addWidget(valueRow(c, QString::fromStdString(s.serial), state,
                                  shelf ? shell::Tone::Good : shell::Tone::Muted));
        }
    }
    // The add button appears whenever the user may edit, even when the list is empty.
    if (userMay(m_ctx, "stock.edit")) {
        auto* add = new shell::KeyButton(stockText(ui, "addSerials"), c);
        add->setObjectName("addSerials");
        connect(add, &QPushButton::clicked, this, [this] { addSerials(); });
        l->addWidget(add);
        l->setAlignment(add, Qt::AlignLeft);
    }
    return c;
}

// Each variant is a button showing its name and stock that opens its own page.
QWidget* ItemScreen::variantsCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "variantsCard", stockText(ui, "sizesAndColours"));
    auto* l = c->layout();
    if (page.variants.empty()) {
        auto* none = shell::plainLabel(stockText(ui, "noVariants"), c);
        shell::setTone(none, shell::Tone::Muted);
        l->addWidget(none);
    }
    for (const auto& v : page.variants) {
        auto* b = new shell::KeyButton(shownNames(ui, v.name, v.nameLocal).main + "  ·  " + qty(v.stock), c);
        b->setObjectName("variant");
        shell::setButtonKind(b, shell::ButtonKind::Quiet);
        const std::int64_t id = v.id;
        connect(b, &QPushButton::clicked, this, [this, id] { m_ctx.nav.go({"stock.item", {{"itemId", id}}}); });
        l->addWidget(b);
        l->setAlignment(b, Qt::AlignLeft);
    }
    if (userMay(m_ctx, "stock.edit")) {
        auto* add = new shell::KeyButton(stockText(ui, "addVariant"), c);
        add->setObjectName("addVariant");
        connect(add, &QPushButton::clicked, this, [this] { addVariant(); });
        l->addWidget(add);
        l->setAlignment(add, Qt::AlignLeft);
    }
    return c;
}

// The first line says how much one run of the recipe makes.
QWidget* ItemScreen::recipeCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "recipeCard", stockText(ui, "madeFrom"));
    auto* l = c->layout();
    l->addWidget(shell::plainLabel(stockText(ui, "recipeMakes", {{"qty", qty(page.recipe->output).toStdString()}}), c));
    // Part quantities are formatted by formatQuantity and followed by the part's unit label, not
    // with this item's unit decimals.
    for (const auto& part : page.recipe->parts)
        l->addWidget(valueRow(c, shownNames(ui, part.name, part.nameLocal).main,
                              QString::fromStdString(app::units::formatQuantity(part.qty)) + " " + unitLabel(ui, part.unit)));
    // The make button appears only when the make screen is registered.
    if (m_ctx.registry.has("stock.bom")) {
        auto* make = new shell::KeyButton(stockText(ui, "makeNow"), c);
        make->setObjectName("makeNow");
        const std::int64_t id = m_itemId;
        connect(make, &QPushButton::clicked, this, [this, id] { m_ctx.nav.go({"stock.bom", {{"itemId", id}}}); });
        l->addWidget(make);
        l->setAlignment(make, Qt::AlignLeft);
    }
    return c;
}

// With no movements and no opening stock, the card shows a note in place of a list.
QWidget* ItemScreen::movementsCard(const ItemPage& page) {
    const auto& ui = m_ctx.ui;
    QWidget* c = sectionCard(m_body, "movementsCard", stockText(ui, "stockInOut"));
    auto* l = c->layout();
    if (page.movements.empty() && page.item.openingStock.count() == 0) {
        l->addWidget(shell::plainLabel(stockText(ui, "noMovements"), c, "noMovements"));
        return c;
    }
    auto* list = new QListWidget(c);
    list->setObjectName("movements");
    list->setItemDelegate(new ItemRowDelegate(list));
    list->setMinimumHeight(shell::space(80));
    // Rows link to bills only when the bill screen is registered.
    const bool mayOpenBills = m_ctx.registry.has("sale.view");
    std::string day;
    // Positive amounts get a leading plus; zero gets none.
    const auto signedQty = [&](MilliQty q) { return (q.count() > 0 ? "+" : "") + qty(q); };
    for (const auto& m : page.movements) {
        // A header row is added each time the date changes, so movements of one day must arrive
        // next to each other.
        if (m.date != day) {
            day = m.date;
            auto* head = new QListWidgetItem(dayText(ui, day), list);
            // Header rows are enabled but not selectable, so they only label the rows below them.
            head->setFlags(Qt::ItemIsEnabled);
        }
        QString label = stockText(ui, labelKey(m.label));
        if (m.label == MovementLabel::CameFrom || m.label == MovementLabel::SentTo)
            label = stockText(ui, labelKey(m.label), {{"godown", shownNames(ui, m.otherGodown, m.otherGodownLocal).main.toStdString()}});
        auto* item = new QListWidgetItem(label, list);
        QStringList second;
        if (!m.number.empty()) second << stockText(ui, "numberIs", {{"number", m.number}});
        if (!m.party.empty()) second << QString::fromStdString(m.party);
        item->setData(kSecondLineRole, second.join("  ·  "));
        item->setData(kFigureRole, signedQty(m.qty));
        shell::setItemTone(item, m.qty.count() < 0 ? shell::Tone::Bad : shell::Tone::Good);
        // Only sale and credit-note rows with a voucher id store it, and only those open a bill
        // when activated.
        if (mayOpenBills && m.voucherId && (m.voucherType == "sale" || m.voucherType == "credit_note"))
            item->setData(kVoucherRole, QVariant::fromValue<qlonglong>(*m.voucherId));
    }
    // The opening stock comes last, after all dated movements, with no date header and no tone.
    if (page.item.openingStock.count() != 0) {
        auto* item = new QListWidgetItem(stockText(ui, "moveOpening"), list);
        item->setData(kFigureRole, signedQty(page.item.openingStock));
    }
    // Activating a row without a voucher id does nothing.
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QVariant voucher = item->data(kVoucherRole);
        if (voucher.isValid()) m_ctx.nav.go({"sale.view", {{"voucherId", voucher.toLongLong()}}});
    });
    l->addWidget(list);
    return c;
}

// Does nothing until the page has loaded or when the item is gone.
void ItemScreen::edit() {
    if (!m_query.data() || !*m_query.data()) return;
    m_ctx.nav.go({"stock.edit", {{"itemId", m_itemId}}});
}

// Needs a loaded, existing item and a signed-in user, or it returns without asking anything.
void ItemScreen::remove() {
    const auto loaded = m_query.data();
    if (!loaded || !*loaded || !m_ctx.user) return;
    const ItemPage& page = **loaded;
    const auto& ui = m_ctx.ui;
    // The name and stock text are captured now, because the body may be rebuilt while the gate and
    // confirm box wait.
    const std::string name = shownNames(ui, page.item.name, page.item.nameLocal).main.toStdString();
    const std::string stock = page.item.kind == ItemKind::Service ? std::string() : qty(page.stock).toStdString();
    // The gate decides whether the user may delete records; the optional PIN it returns is passed
    // on as the owner's approval for both the delete and the undo.
    m_gate.ask(m_ctx.user, "records.delete", this, [this, name, stock](bool allowed, std::optional<std::string> pin) {
        if (!allowed) return;
        const auto& ctxUi = m_ctx.ui;
        // Refusing the confirm box stops here, before anything is written.
        if (!shell::confirm(this, stockText(ctxUi, "deleteAsk", {{"name", name}}), stockText(ctxUi, "deleteBody", {{"qty", stock}}),
                            stockText(ctxUi, "delete"), stockText(ctxUi, "keep"), "deleteItemConfirm"))
            return;
        // Only plain values go into the background work: the id, the name, the user id, the PIN
        // and the clock.
        const std::int64_t id = m_itemId, userId = m_ctx.user->id;
        const app::Clock& clock = ctxUi.clock;
        // deleteItem runs in one transaction and returns the trash entry's id that the undo needs.
        shell::onCurrentBook<std::int64_t>(
            ctxUi.current, this,
            [id, name, userId, pin, &clock](app::db::Session& s) {
                return s.transaction([&](app::db::Tx& tx) {
                    const std::optional<std::string_view> owner = pin ? std::optional<std::string_view>(*pin) : std::nullopt;
                    return deleteItem(tx, id, name, userId, owner, clock);
                });
            },
            [this, name, userId, pin, &clock](std::future<std::int64_t>& f) {
                // A failure shows its text in the message label and the screen stays open on the
                // item.
                std::int64_t trashId = 0;
                try {
                    trashId = f.get();
                } catch (...) {
                    m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                    m_message->show();
                    return;
                }
                // The toast pointer is taken before back(); with no toast the delete simply has no
                // undo.
                shell::UndoToast* undo = m_ctx.undo;
                m_ctx.nav.back();  // this screen is gone from here on
                if (!undo) return;
                // The undo restores the trash entry in a transaction, with the same user and PIN
                // as the delete.
                undo->showNotice(
                    stockText(m_ctx.ui, "movedToTrash", {{"name", name}}), {},
                    [trashId, userId, pin, &clock](app::db::Session& s) {
                        s.transaction([&](app::db::Tx& tx) {
                            const std::optional<std::string_view> owner =
                                pin ? std::optional<std::string_view>(*pin) : std::nullopt;
                            app::safety::bringBack(tx, trashId, userId, owner, clock);
                        });
                    });
            });
    });
}

// Needs a signed-in user; the dialog runs modally and blocks until it is answered.
void ItemScreen::addSerials() {
    if (!m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    QDialog dialog(this);
    dialog.setObjectName("addSerialsDialog");
    dialog.setWindowTitle(stockText(ui, "addSerials"));
    auto* l = new QVBoxLayout(&dialog);
    shell::spaceLayout(l, 4, 3);
    l->addWidget(shell::plainLabel(stockText(ui, "serialsHint"), &dialog));
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName("serialText");
    text->setTabChangesFocus(true);
    l->addWidget(text);
    auto* buttons = new QDialogButtonBox(&dialog);
    // Save starts at zero numbers and disabled.
    auto* save = buttons->addButton(stockText(ui, "saveNumbers", {{"count", std::int64_t(0)}}), QDialogButtonBox::AcceptRole);
    save->setObjectName("saveSerials");
    shell::setButtonKind(save, shell::ButtonKind::Primary);
    save->setEnabled(false);
    buttons->addButton(stockText(ui, "cancel"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);
    // On each edit the typed text is split into numbers, and the count is shown on Save, which
    // stays enabled only for one or more numbers.
    connect(text, &QPlainTextEdit::textChanged, &dialog, [&] {
        const auto count = std::int64_t(splitTypedList(text->toPlainText().toStdString()).size());
        save->setText(stockText(ui, "saveNumbers", {{"count", count}}));
        save->setEnabled(count > 0);
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, or closing the dialog, writes nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    // The text is read while the dialog still exists, and the raw text is handed to addSerials,
    // which does the splitting.
    const std::string typed = text->toPlainText().toStdString();
    const std::int64_t id = m_itemId, userId = m_ctx.user->id;
    using Ids = std::vector<std::int64_t>;
    // addSerials returns the ids of the serials it added.
    shell::onCurrentBook<Ids>(
        ui.current, this,
        [id, typed, userId](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return app::stock::addSerials(tx, id, typed, userId); });
        },
        [this, id, userId](std::future<Ids>& f) {
            Ids added;
            try {
                added = f.get();
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                m_message->show();
                return;
            }
            // The undo removes just the returned ids, so serials that were there before stay.
            if (!m_ctx.undo) return;
            m_ctx.undo->showNotice(stockText(m_ctx.ui, "serialsAdded", {{"count", std::int64_t(added.size())}}), {},
                                   [id, added, userId](app::db::Session& s) {
                                       s.transaction([&](app::db::Tx& tx) { removeAddedSerials(tx, id, added, userId); });
                                   });
        });
}

// Needs a signed-in user; asks for a size and a colour in a modal dialog.
void ItemScreen::addVariant() {
    if (!m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    QDialog dialog(this);
    dialog.setObjectName("addVariantDialog");
    dialog.setWindowTitle(stockText(ui, "addVariant"));
    auto* form = new QFormLayout(&dialog);
    shell::spaceLayout(form, 4, 3);
    auto* size = new QLineEdit(&dialog);
    size->setObjectName("variantSize");
    size->setPlaceholderText(stockText(ui, "sizeHint"));
    auto* colour = new QLineEdit(&dialog);
    colour->setObjectName("variantColour");
    form->addRow(stockText(ui, "size"), size);
    form->addRow(stockText(ui, "colour"), colour);
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* create = buttons->addButton(stockText(ui, "create"), QDialogButtonBox::AcceptRole);
    create->setObjectName("createVariant");
    shell::setButtonKind(create, shell::ButtonKind::Primary);
    create->setEnabled(false);
    create->setDefault(true);
    buttons->addButton(stockText(ui, "cancel"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    // Create is enabled once the size or the colour has non-blank text.
    const auto update = [&] { create->setEnabled(!size->text().trimmed().isEmpty() || !colour->text().trimmed().isEmpty()); };
    connect(size, &QLineEdit::textChanged, &dialog, update);
    connect(colour, &QLineEdit::textChanged, &dialog, update);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    const VariantAttrs attrs{size->text().toStdString(), colour->text().toStdString()};
    // Attributes that come out empty create nothing.
    if (attrs.empty()) return;
    const std::int64_t parent = m_itemId, userId = m_ctx.user->id;
    const app::Clock& clock = ui.clock;
    // createVariant makes the variant under this item in one transaction and returns its id.
    shell::onCurrentBook<std::int64_t>(
        ui.current, this,
        [parent, attrs, userId, &clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return createVariant(tx, parent, attrs, userId, clock); });
        },
        [this, userId, &clock](std::future<std::int64_t>& f) {
            std::int64_t id = 0;
            try {
                id = f.get();
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                m_message->show();
                return;
            }
            if (!m_ctx.undo) return;
            // The undo removes the variant just made, using the same user and clock.
            m_ctx.undo->showNotice(stockText(m_ctx.ui, "variantAdded"), {}, [id, userId, &clock](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) { removeVariant(tx, id, userId, clock); });
            });
        });
}

}  // namespace features::stock
