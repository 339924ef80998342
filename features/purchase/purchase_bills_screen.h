/*
 * Declares the purchase bills screen. A live query feeds render, which filters rows into m_shown
 * for the list. The change, return and cancel actions, and the button visibility, all act on the
 * row current() finds.
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/purchase/purchase_bills.h"
#include "shell/live_query.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

namespace features::purchase {

// Every supplier bill and return, newest first, cancelled ones included; for
// one supplier when opened with one.
class PurchaseBillsScreen : public QWidget {
    Q_OBJECT
public:
    PurchaseBillsScreen(const shell::ScreenContext& context, std::optional<std::int64_t> partyId,
                        QWidget* parent = nullptr);


private:
    void render();
    void showActions();
    const app::purchase::BillRow* current() const;
    void change();
    void returnGoods();
    void cancel();
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<std::vector<app::purchase::BillRow>> m_query;
    shell::OwnerGate m_gate;
    // Rows passing the search, in list order; each list item's index role points into this vector.
    std::vector<app::purchase::BillRow> m_shown;

    QLabel* m_month;
    QLineEdit* m_search;
    QLabel* m_message;
    QListWidget* m_list;
    QWidget* m_empty;
    QPushButton* m_change;
    QPushButton* m_return;
    QPushButton* m_cancel;
};

}  // namespace features::purchase
