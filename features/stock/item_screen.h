/*
 * Declares the screen for a single stock item. A live query holds an optional ItemPage, and each
 * private card method takes that page and returns a widget, so render can rebuild the body from
 * whatever page the query currently holds. Edit, remove, add-serials and add-variant are the
 * screen's actions.
 */
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "app/stock/item_page.h"
#include "shell/live_query.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

class QVBoxLayout;

namespace features::stock {

// One item: its stock in total, per godown, batch and serial number, its
// rates, what sold in the last 30 days, and every movement in and out.
class ItemScreen : public QWidget {
    Q_OBJECT
public:
    ItemScreen(const shell::ScreenContext& context, std::int64_t itemId, QWidget* parent = nullptr);

private:
    void render();
    QWidget* headerPart(const app::stock::ItemPage& page);
    QWidget* stockCard(const app::stock::ItemPage& page);
    QWidget* ratesCard(const app::stock::ItemPage& page);
    QWidget* salesCard(const app::stock::ItemPage& page);
    QWidget* batchesCard(const app::stock::ItemPage& page);
    QWidget* serialsCard(const app::stock::ItemPage& page);
    QWidget* variantsCard(const app::stock::ItemPage& page);
    QWidget* recipeCard(const app::stock::ItemPage& page);
    QWidget* movementsCard(const app::stock::ItemPage& page);

    void edit();
    void remove();
    void addSerials();
    void addVariant();

    // Turns a MilliQty into display text for the cards.
    QString qty(app::MilliQty q) const;

    shell::ScreenContext m_ctx;
    std::int64_t m_itemId;
    std::string m_today;
    // The optional result lets the query report an item with no page to show.
    shell::LiveQuery<std::optional<app::stock::ItemPage>> m_query;
    shell::OwnerGate m_gate;
    QVBoxLayout* m_layout;
    // A QPointer becomes null once the widget it points to is destroyed, so the current body can
    // be checked before it is replaced.
    QPointer<QWidget> m_body;
    QLabel* m_message;
};

}  // namespace features::stock
