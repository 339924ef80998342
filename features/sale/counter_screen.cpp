/*
 * Builds the counter-mode sale screen: a BillScreen in its counter layout with a scrollable grid
 * of quick tiles placed under the bill's lines. Each time the bill reports its items loaded, the
 * tiles are rebuilt from the items with the highest useCount, and a tap on a tile adds one of that
 * item to the bill. The number of grid columns depends on the tile area's width and is rechecked
 * on every resize, but tiles are moved only when that number changes.
 */
#include "features/sale/counter_screen.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/units/format.h"
#include "features/sale/bill_screen.h"
#include "features/sale/sale_ui.h"
#include "features/stock/stock_ui.h"
#include <QPushButton>

#include "shell/app_shell.h"
#include "shell/theme.h"

namespace features::sale {

CounterScreen::CounterScreen(const shell::ScreenContext& context, const shell::NavEntry& entry, QWidget* parent)
    : QWidget(parent), m_ctx(context) {
    setObjectName("saleCounter");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 0);
    m_bill = new BillScreen(context, entry, BillScreen::Layout::Counter, this);
    layout->addWidget(m_bill);
    // The tiles scroll on a short screen rather than squeeze the lines.
    auto* scroll = new QScrollArea(m_bill);
    scroll->setObjectName("quickTilesScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tiles = new QWidget(scroll);
    tiles->setObjectName("quickTiles");
    m_grid = new QGridLayout(tiles);
    shell::spaceLayout(m_grid, 0, 2);
    scroll->setWidget(tiles);
    m_bill->belowLines()->addWidget(scroll);
    // Tiles can only be made from items the bill has loaded, so they are rebuilt on each load
    // rather than built here.
    connect(m_bill, &BillScreen::itemsLoaded, this, [this] { fillTiles(); });
}

void CounterScreen::fillTiles() {
    // Old tiles are scheduled for deletion and dropped from the list at once, so placeTiles only
    // ever lays out the new set.
    for (auto* t : m_tiles) t->deleteLater();
    m_tiles.clear();
    std::vector<const app::sale::BillingItem*> items;
    for (const auto& i : m_bill->items()) items.push_back(&i);
    // The stable sort keeps the bill's own order among items with equal useCount; with twenty
    // items, the twelve most used survive the resize below.
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->useCount > b->useCount; });
    if (items.size() > kTiles) items.resize(kTiles);
    const auto& ui = m_ctx.ui;
    for (const auto* item : items) {
        const auto names = stock::shownNames(ui, item->name, item->nameLocal);
        QString body = QString::fromStdString(app::units::formatMoney(item->saleRate, app::units::kInr)) + " / " +
                       unitName(ui, item->unit);
        // Services never show as out of stock; goods do when their stock count is zero or below.
        const bool none = !item->isService && item->stock.count() <= 0;
        if (none) body += "  ·  " + saleText(ui, "outOfStock");
        auto* tile = new shell::CardButton(names.main, body, m_grid->parentWidget());
        tile->setObjectName(QString("quickTile%1").arg(m_tiles.size()));
        tile->setFocusPolicy(Qt::NoFocus);
        if (none) shell::setTone(tile, shell::Tone::Bad);
        const std::int64_t id = item->id;
        // The tap captures the item id rather than the item pointer, which points into the bill's
        // item list.
        connect(tile, &QPushButton::clicked, this, [this, id] { m_bill->addOne(id); });
        m_tiles.push_back(tile);
    }
    // Resetting the column count forces placeTiles to lay out the new tiles even when the width
    // has not crossed the threshold.
    m_columns = 0;
    placeTiles();
}

void CounterScreen::placeTiles() {
    // Six to a row where the lines are wide enough, else four.
    const int columns = m_grid->parentWidget()->width() >= shell::space(250) ? 6 : 4;
    if (columns == m_columns) return;
    m_columns = columns;
    for (auto* t : m_tiles) m_grid->removeWidget(t);
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // All six columns are visited so that a column left with stretch by an earlier six-wide layout
    // loses it when only four are used.
    for (int c = 0; c < 6; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void CounterScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

}  // namespace features::sale
