#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/stock/stock_list.h"
#include "shell/chips.h"
#include "shell/live_index.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace shell {
class CardButton;
}

namespace features::stock {

// Every item with its stock: found by a few letters of any of its names,
// its code or barcode, and filtered by category, godown and how short it is.
class StockListScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockListScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);


private:
    void listArrived();
    void fillFilters();
    void render();
    void open(QListWidgetItem* item);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<app::stock::StockList> m_query;
    shell::LiveIndex m_index;
    std::unordered_map<std::int64_t, std::size_t> m_positionOf;
    app::stock::StockFilter m_filter;

    QLineEdit* m_search;
    shell::CardButton* m_itemsTile;
    shell::CardButton* m_lowTile;
    shell::CardButton* m_worthTile;
    shell::ChipRow* m_show;
    QComboBox* m_category;
    QComboBox* m_godown;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_message;
};

}  // namespace features::stock
