/*
 * Declares the screen for the shop's own cash and bank accounts and the money moved between them.
 * It keeps the loaded accounts and recent vouchers, and the form widgets: a from/to pair with a
 * swap button, amount, note and date, preview labels for both sides, a warning, and a save button.
 * Saving is split into save and record. record takes an optional owner PIN, and m_gate holds the
 * owner check.
 */
#pragma once

#include <QWidget>
#include <vector>

#include "app/money/money.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace shell {
class ChipRow;
class FlowLayout;
class NumberField;
}  // namespace shell

namespace features::money {

// The shop's own cash and bank accounts with their balances, and money moved
// between them: cash paid into the bank, cash drawn from it.
class ContraScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContraScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

private:
    // Groups the account list and the recent vouchers, so that one loaded value carries both.
    struct Loaded {
        std::vector<app::money::MoneyAccount> accounts;
        std::vector<app::money::RecentVoucher> recent;
    };

    void reload();
    void addBank();
    void fill();
    // The flag picks which way the preset runs: cash into the bank, or cash drawn out of it.
    void preset(bool cashToBank);
    void refreshPreview();
    void save();
    void record(std::optional<std::string> ownerPin);
    void say(const QString& text);
    // Returns an account as a pointer that may be null, so callers must check it before use.
    const app::money::MoneyAccount* account(const QComboBox* box) const;
    const app::money::MoneyAccount* defaultOf(app::money::AccountKind kind) const;

    shell::ScreenContext m_ctx;
    shell::OwnerGate m_gate;
    Loaded m_data;
    bool m_saving = false;
    bool m_filled = false;

    shell::FlowLayout* m_cards;
    std::vector<QWidget*> m_cardWidgets;
    shell::ChipRow* m_pair;
    QComboBox* m_from;
    QComboBox* m_to;
    QPushButton* m_swap;
    shell::NumberField* m_amount;
    QLineEdit* m_note;
    QDateEdit* m_date;
    QLabel* m_fromPreview;
    QLabel* m_toPreview;
    QLabel* m_warning;
    QPushButton* m_save;
    QLabel* m_message;
    QListWidget* m_recent;
};

}  // namespace features::money
