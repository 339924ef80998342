/*
 * Shows every stock item as a searchable, filterable list, with three summary tiles and header
 * buttons to other stock routes. A LiveQuery loads the list, and each arrival goes through
 * listArrived. That rebuilds the id-to-position map and the search index, then calls fillFilters
 * and render. The low tile, chip row and combo boxes share m_filter: each handler changes it and
 * calls render, which asks viewStock for the visible rows and tile figures and rebuilds the list
 * widget from them. Search results come back as item ids and are turned into row positions through
 * m_positionOf.
 */
#include "features/stock/stock_list_screen.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/stock/item_row.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/flow_layout.h"
#include "shell/icons.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::stock {

using namespace app::stock;
using app::MilliQty;
using app::Paise;

namespace {

// The routes of the list's header, offered only once they are built.
struct Tool {
    const char* route;
    const char* titleKey;  // shell texts
};
// Each entry becomes an action in the More menu only when the registry has its route. When none
// do, the More button is not added.
constexpr Tool kMoreTools[] = {
    {"stock.labels", "titleStockLabels"}, {"stock.bulk", "titleStockBulk"},   {"stock.import", "titleStockImport"},
    {"stock.offers", "titleStockOffers"}, {"stock.bom", "titleStockBom"},     {"stock.warranty", "titleStockWarranty"},
};

}  // namespace

// The query captures the language at construction, so rows keep that language's names until the
// screen is rebuilt. The index's collation follows the same language.
StockListScreen::StockListScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current,
              [language = context.ui.language.get()](app::db::Session& s) { return listStockRows(s, language); }),
      m_index(context.ui, std::string(itemCollation(context.ui.language.get())), this) {
    setObjectName("stockList");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* top = new shell::FlowLayout;
    shell::spaceLayout(top, 0, 2);
    m_search = new QLineEdit(this);
    m_search->setObjectName("stockSearch");
    m_search->setPlaceholderText(stockText(ui, "searchItems"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(shell::space(90));
    top->addWidget(m_search);
    // Adds a header button only for a registered route. Its click navigates with empty params.
    const auto addRoute = [&](const char* route, const char* titleKey, const char* name) {
        if (!m_ctx.registry.has(route)) return;
        auto* b = new shell::KeyButton(ui.text("shell", titleKey), this);
        b->setObjectName(name);
        shell::Navigator* nav = &m_ctx.nav;
        connect(b, &QPushButton::clicked, this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
        top->addWidget(b);
    };
    addRoute("stock.rates", "titleStockRates", "todaysRates");
    addRoute("stock.work", "titleStockWork", "stockWork");
    auto* menu = new QMenu(this);
    for (const auto& tool : kMoreTools) {
        if (!m_ctx.registry.has(tool.route)) continue;
        shell::Navigator* nav = &m_ctx.nav;
        // The route is copied into the lambda as a std::string.
        const std::string route = tool.route;
        menu->addAction(ui.text("shell", tool.titleKey), this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
    }
    if (!menu->isEmpty()) {
        auto* more = new QPushButton(stockText(ui, "moreTools"), this);
        more->setObjectName("moreTools");
        more->setMenu(menu);
        top->addWidget(more);
    }
    // The new-item button and its Alt+N key exist only when the edit route is registered and the
    // user may open it. Otherwise neither is offered.
    const bool mayEdit = m_ctx.registry.has("stock.edit") && userMay(m_ctx, "stock.edit");
    if (mayEdit) {
        auto* add = new shell::KeyButton(stockText(ui, "newItem") + "  Alt+N", this);
        add->setObjectName("newItem");
        shell::setButtonKind(add, shell::ButtonKind::Primary);
        add->setIcon(shell::icon("newItem", shell::ButtonKind::Primary));
        shell::Navigator* nav = &m_ctx.nav;
        connect(add, &QPushButton::clicked, this, [nav] { nav->go({"stock.edit", nlohmann::json::object()}); });
        top->addWidget(add);
        shell::addScreenKey(m_ctx.keys, this, {"Alt+N"}, [nav] { nav->go({"stock.edit", nlohmann::json::object()}); });
    }
    layout->addLayout(top);

    auto* tiles = new shell::FlowLayout;
    shell::spaceLayout(tiles, 0, 3);
    m_itemsTile = new shell::CardButton("", "", this, "stock");
    m_itemsTile->setObjectName("itemsTile");
    // The items and worth tiles only show figures and take no focus. The low tile is checkable and
    // toggles the filter.
    m_itemsTile->setFocusPolicy(Qt::NoFocus);
    m_lowTile = new shell::CardButton("", "", this, "warning");
    m_lowTile->setObjectName("lowTile");
    m_lowTile->setCheckable(true);
    m_worthTile = new shell::CardButton("", "", this);
    m_worthTile->setObjectName("worthTile");
    m_worthTile->setFocusPolicy(Qt::NoFocus);
    for (auto* t : {m_itemsTile, m_lowTile, m_worthTile}) tiles->addWidget(t);
    layout->addLayout(tiles);
    // Toggles between Low and All. fillFilters then brings the chip row and the tile's check mark
    // into line before render.
    connect(m_lowTile, &QPushButton::clicked, this, [this] {
        m_filter.show = m_filter.show == StockShow::Low ? StockShow::All : StockShow::Low;
        fillFilters();
        render();
    });

    auto* filters = new shell::FlowLayout;
    shell::spaceLayout(filters, 0, 2);
    m_show = new shell::ChipRow("stockShow", this);
    filters->addWidget(m_show);
    m_category = new QComboBox(this);
    m_category->setObjectName("categoryFilter");
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filters->addWidget(m_category);
    m_godown = new QComboBox(this);
    m_godown->setObjectName("godownFilter");
    m_godown->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filters->addWidget(m_godown);
    layout->addLayout(filters);
    // Chip "low" maps to Low, "zero" to Zero, and anything else to All.
    connect(m_show, &shell::ChipRow::chosen, this, [this] {
        const auto& c = m_show->current();
        m_filter.show = c == "low" ? StockShow::Low : c == "zero" ? StockShow::Zero : StockShow::All;
        fillFilters();
        render();
    });
    // The first entry, the "all" entry, carries no data, so its invalid variant clears the filter
    // to nullopt.
    connect(m_category, &QComboBox::activated, this, [this] {
        const QVariant v = m_category->currentData();
        m_filter.categoryId = v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt;
        render();
    });
    connect(m_godown, &QComboBox::activated, this, [this] {
        const QVariant v = m_godown->currentData();
        m_filter.godownId = v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt;
        render();
    });

    m_list = new QListWidget(this);
    m_list->setObjectName("stockRows");
    m_list->setItemDelegate(new ItemRowDelegate(m_list));
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for a screenful of rows; the window's scroll area takes the rest.
    m_list->setMinimumHeight(shell::space(90));
    layout->addWidget(m_list, 1);
    m_empty = shell::plainLabel("", this, "stockEmpty");
    m_empty->setWordWrap(true);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_message = shell::plainLabel("", this, "stockMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);

    // Every edit of the search text re-renders the list at once.
    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    shell::steerListFromSearch(m_search, m_list, [this](QListWidgetItem* item) { open(item); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open(item); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { listArrived(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    // A rebuilt index changes only search results, so an empty search box needs no re-render.
    connect(&m_index, &shell::LiveIndex::rebuilt, this, [this] {
        if (!m_search->text().trimmed().isEmpty()) render();
    });
    // Focusing the screen puts the focus in the search box.
    setFocusProxy(m_search);
    // Started after every connection is made, so the first dataChanged reaches listArrived.
    m_query.start();
}

// Does nothing until the query has data. Positions are rebuilt from scratch, so rows with ids 7
// and 3 give {7: 0, 3: 1}.
void StockListScreen::listArrived() {
    const auto list = m_query.data();
    if (!list) return;
    m_message->hide();
    m_positionOf.clear();
    m_positionOf.reserve(list->rows.size());
    for (std::size_t i = 0; i < list->rows.size(); ++i) m_positionOf.emplace(list->rows[i].id, i);
    // A list's change of stock alone leaves the words to search the same, but
    // the index must not point at rows that moved: it is keyed by item id.
    m_index.setDocuments(itemSearchDocuments(list->rows));
    fillFilters();
    render();
}

// The chips and tile check are set even before data arrives. The combo boxes wait for the list's
// masters.
void StockListScreen::fillFilters() {
    const auto& ui = m_ctx.ui;
    m_show->setChips({{"all", stockText(ui, "showAll")}, {"low", stockText(ui, "showLow")}, {"zero", stockText(ui, "showZero")}},
                     m_filter.show == StockShow::Low ? "low" : m_filter.show == StockShow::Zero ? "zero" : "all");
    m_lowTile->setChecked(m_filter.show == StockShow::Low);
    const auto list = m_query.data();
    if (!list) return;
    const auto& masters = list->masters;

    // Rebuilds one combo with the "all" entry first, with its signals blocked. If the chosen id is
    // no longer among the entries, the index stays 0 and the choice is reset. For example,
    // godownId 5 against godowns {1, 2} falls back to all godowns.
    const auto refill = [](QComboBox* box, const QString& all, const auto& entries, std::optional<std::int64_t>& chosen) {
        QSignalBlocker block(box);
        box->clear();
        box->addItem(all);
        int at = 0;
        for (const auto& [id, text] : entries) {
            box->addItem(text, QVariant::fromValue<qlonglong>(id));
            if (chosen == id) at = box->count() - 1;
        }
        if (at == 0) chosen.reset();  // the category or godown went away
        box->setCurrentIndex(at);
    };
    std::vector<std::pair<std::int64_t, QString>> categories;
    for (const auto& c : masters.categories) categories.emplace_back(c.id, shownNames(ui, c.name, c.nameLocal).main);
    refill(m_category, stockText(ui, "allCategories"), categories, m_filter.categoryId);
    // The category box appears only when at least one category exists. The godown box needs more
    // than one godown.
    m_category->setVisible(!categories.empty());
    std::vector<std::pair<std::int64_t, QString>> godowns;
    for (const auto& g : masters.godowns) godowns.emplace_back(g.id, shownNames(ui, g.name, g.nameLocal).main);
    refill(m_godown, stockText(ui, "allGodowns"), godowns, m_filter.godownId);
    m_godown->setVisible(godowns.size() > 1);
}

void StockListScreen::render() {
    const auto list = m_query.data();
    if (!list) return;
    const auto& ui = m_ctx.ui;
    const QString text = m_search->text().trimmed();
    // nullopt means no search is applied, while an empty vector means the search matched nothing.
    // viewStock receives that difference.
    std::optional<std::vector<std::size_t>> hits;
    if (!text.isEmpty()) {
        hits.emplace();
        app::search::SearchOptions options;
        options.limit = kStockSearchLimit;
        // Search returns item ids, at most kStockSearchLimit of them. Ids missing from
        // m_positionOf are dropped.
        for (const auto id : m_index.search(text, options))
            if (const auto it = m_positionOf.find(id); it != m_positionOf.end()) hits->push_back(it->second);
    }
    const StockView view = viewStock(*list, hits, m_filter);

    const auto& tiles = view.tiles;
    // The second line names services only when the list has any.
    m_itemsTile->setLines(QString::number(tiles.goods),
                          tiles.services > 0 ? stockText(ui, "tileItemsAndServices", {{"count", tiles.services}})
                                             : stockText(ui, "tileItems"));
    // With items to buy, the count goes into the first line and the number at zero into the
    // second. Otherwise the tile reads as all stocked.
    if (tiles.needBuying > 0)
        m_lowTile->setLines(stockText(ui, "tileRunningLow") + ": " + QString::number(tiles.needBuying),
                            stockText(ui, "tileNeedBuying", {{"out", tiles.atZero}}));
    else
        m_lowTile->setLines(stockText(ui, "tileRunningLow"), stockText(ui, "tileAllStocked"));
    m_worthTile->setLines(moneyText(tiles.worth, app::units::kInr0), stockText(ui, "tileWorth"));

    // The current row's item id, so the same item stays selected after the rebuild. 0 when nothing
    // is selected.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kItemIdRole).toLongLong() : 0;
    // Painting is paused while the list is cleared and refilled, and resumed after the selection
    // is set.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QListWidgetItem* select = nullptr;
    std::map<std::optional<std::int64_t>, QString> categoryNames;
    for (const auto& c : list->masters.categories) categoryNames[c.id] = shownNames(ui, c.name, c.nameLocal).main;
    for (const std::size_t i : view.rows) {
        const StockRow& row = list->rows[i];
        const Names names = shownNames(ui, row.name, row.nameLocal);
        auto* item = new QListWidgetItem(names.main, m_list);
        item->setData(kItemIdRole, QVariant::fromValue<qlonglong>(row.id));
        QStringList second;
        if (!names.second.isEmpty()) second << names.second;
        // The category name is added only when the row has a category and that category is among
        // the masters.
        if (const auto it = categoryNames.find(row.categoryId); row.categoryId && it != categoryNames.end())
            second << it->second;
        if (row.dailyRate) second << stockText(ui, "tagDailyRate");
        item->setData(kSecondLineRole, second.join("  ·  "));
        const int decimals = unitDecimals(list->masters, row.unitId);
        QStringList third;
        third << stockText(ui, "ratePerUnit",
                           {{"rate", moneyText(row.saleRate).toStdString()}, {"unit", unitLabel(ui, row.unit).toStdString()}});
        // Services show a fixed word in place of a stock figure, with no fill bar or badge.
        if (row.kind == ItemKind::Service) {
            item->setData(kFigureRole, stockText(ui, "service"));
        } else {
            // Stock is counted for the chosen godown when one is filtered, and its status drives
            // the badge and tone.
            const MilliQty stock = shownStock(row, m_filter.godownId);
            const auto status = stockStatus(row.kind, stock, row.minStock);
            item->setData(kFigureRole, quantityText(ui, stock, decimals, row.unit));
            item->setData(kFillRole, stockFill(stock, row.minStock));
            if (status == StockStatus::Out) {
                item->setData(kBadgeRole, stockText(ui, "badgeOut"));
                shell::setItemTone(item, shell::Tone::Bad);
            } else if (status == StockStatus::Low) {
                item->setData(kBadgeRole, stockText(ui, "badgeLow"));
                shell::setItemTone(item, shell::Tone::Warning);
            }
            // The keep-at-least note appears only for a positive minimum on a row that is low or
            // out.
            if (row.minStock.count() > 0 && status != StockStatus::Ok)
                third << stockText(ui, "keepAtLeastQty", {{"qty", quantityText(ui, row.minStock, decimals, row.unit).toStdString()}});
        }
        item->setData(kThirdLineRole, third.join("  ·  "));
        // The first row is the fallback, and a later row with the kept id replaces it. With ids 4,
        // 9, 2 and kept 9, row 9 ends up selected.
        if (row.id == keep || !select) select = item;
    }
    if (select) m_list->setCurrentItem(select);
    m_list->setUpdatesEnabled(true);

    const bool none = view.rows.empty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // The empty text is chosen in order: no items at all, then a search typed while the index is
    // not ready, then nothing matching the filters.
    if (none) {
        if (list->rows.empty())
            m_empty->setText(stockText(ui, "noItemsYet"));
        else if (!text.isEmpty() && !m_index.ready())
            m_empty->setText(stockText(ui, "gettingReady"));
        else
            m_empty->setText(stockText(ui, "nothingMatches"));
    }
}

// A null item is ignored. Otherwise the item page opens for the id stored in the row.
void StockListScreen::open(QListWidgetItem* item) {
    if (!item) return;
    m_ctx.nav.go({"stock.item", {{"itemId", item->data(kItemIdRole).toLongLong()}}});
}

}  // namespace features::stock
