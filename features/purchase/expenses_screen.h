/*
 * Declares the expense screen and ExpensesData, the snapshot its live query loads. ExpensesData
 * compares types, pending requests and the rule in full. Recent expenses compare only by count and
 * voucher ids, so two snapshots whose recent rows differ only in amount, mode or note are equal.
 * The screen keeps a context copy, the chosen ledger id, a saving flag and the widgets that the
 * render and write methods update.
 */
#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/purchase/expenses.h"
#include "shell/chips.h"
#include "shell/live_query.h"
#include "shell/number_field.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

class QVBoxLayout;

namespace shell {
class FlowLayout;
}

namespace features::purchase {

struct ExpensesData {
    std::vector<app::purchase::ExpenseType> types;
    std::vector<app::purchase::RecentExpense> recent;
    std::vector<app::purchase::PendingExpense> pending;
    app::purchase::ApprovalRule rule;
    // Recent rows are matched position by position, so the same vouchers in a different order are
    // unequal.
    bool operator==(const ExpensesData& o) const {
        return types == o.types && pending == o.pending && rule == o.rule &&
               recent.size() == o.recent.size() &&
               std::equal(recent.begin(), recent.end(), o.recent.begin(), [](const auto& a, const auto& b) {
                   return a.voucherId == b.voucherId;
               });
    }
};

// The shop's own spending: what for, how much, how it was paid; large staff
// expenses wait for the owner's yes when the owner asked for that.
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderTypes();
    void renderSide();
    void renderPending();
    void choose(std::int64_t ledgerId);
    void addType();
    void save();
    void decide(const app::purchase::PendingExpense& pending, bool approve);
    void saveRule();
    bool isOwner() const;
    bool needsApproval() const;
    void say(const QString& text);

    // A copy of the screen context; the constructor's query and gate read from the passed context.
    shell::ScreenContext m_ctx;
    shell::LiveQuery<ExpensesData> m_query;
    shell::OwnerGate m_gate;
    // The chosen expense type. It is empty until a chip is picked or a type is added, and it is
    // reset after a save.
    std::optional<std::int64_t> m_ledgerId;
    // True from the start of a save write until its callback runs.
    bool m_saving = false;

    shell::FlowLayout* m_typeFlow;
    QWidget* m_typeBox;
    // Rebuilt by renderTypes. Each button's object name carries its ledger id, which choose()
    // matches.
    std::vector<QPushButton*> m_typeButtons;
    QPushButton* m_newType;
    QWidget* m_newTypeBox;
    QLineEdit* m_newTypeName;
    shell::NumberField* m_amount;
    shell::ChipRow* m_mode;
    QLineEdit* m_note;
    QDateEdit* m_date;
    QLabel* m_message;

    QLabel* m_sideName;
    QLabel* m_sideAmount;
    QLabel* m_sideMonth;
    QPushButton* m_save;
    QListWidget* m_recent;

    QWidget* m_pendingBox;
    QLabel* m_pendingTitle;
    // Holds one row widget per pending request and is emptied at the start of each renderPending.
    QVBoxLayout* m_pendingRows;

    QWidget* m_ruleBox;
    QCheckBox* m_ruleOn;
    QLabel* m_ruleAbove;
    // Shown only while the rule checkbox is on. Its value is read by saveRule.
    shell::NumberField* m_ruleLimit;
};

}  // namespace features::purchase
