/*
 * Declares the screen that records money in from a party, or money out to a party or for an
 * expense, one voucher per save. Params gives the starting direction and an optional party, and
 * the constructor takes them with the screen context. Loaded holds the accounts, expense ledgers
 * and recent vouchers the form draws on. m_party holds the picked party's khata page, which the
 * card's before and after lines are drawn from. m_gate sits beside record, whose optional argument
 * is an owner PIN.
 */
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/khata/khata.h"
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
class NumberField;
}  // namespace shell

namespace features::parties {
class PartyPicker;
}

namespace features::money {

// Money that came in from a party, or went out to a party or for an
// expense: one receipt or payment per save, taken back from the notice.
class MoneyScreen : public QWidget {
    Q_OBJECT
public:
    // Starting state taken from the route; when both fields are left alone, the screen opens on
    // money in with no party picked.
    struct Params {
        app::money::Direction direction = app::money::Direction::In;
        // Empty means the user picks the party on the screen; when set, it names the party to
        // start with.
        std::optional<std::int64_t> partyId;
    };
    MoneyScreen(const shell::ScreenContext& context, Params params, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The lists the form and the recent list draw on, kept together so one load replaces all
    // three.
    struct Loaded {
        std::vector<app::money::MoneyAccount> accounts;
        std::vector<app::money::ExpenseLedger> expenses;
        std::vector<app::money::RecentVoucher> recent;
    };

    void setDirection(app::money::Direction direction);
    void reload();
    void loadParty(std::int64_t partyId);
    void refreshForm();
    void refreshCard();
    void save();
    // An empty optional means no owner PIN goes with the write.
    void record(std::optional<std::string> ownerPin);
    void say(const QString& text);
    parties::PartyPicker* picker() const;
    bool payingExpense() const;
    std::string mode() const;
    QString partyName() const;

    shell::ScreenContext m_ctx;
    shell::OwnerGate m_gate;
    app::money::Direction m_direction;
    std::optional<std::int64_t> m_startParty;
    Loaded m_data;
    std::optional<app::khata::KhataPage> m_party;
    QString m_pickedName;
    bool m_saving = false;

    shell::ChipRow* m_tabs;
    shell::ChipRow* m_payee;
    QLabel* m_whoLabel;
    // Money in and money out each have their own party picker; the money-in one is the widget
    // named "moneyPartyIn".
    parties::PartyPicker* m_pickIn;
    parties::PartyPicker* m_pickOut;
    QLabel* m_expenseLabel;
    shell::ChipRow* m_expense;
    shell::NumberField* m_amount;
    shell::ChipRow* m_mode;
    QWidget* m_chequeBox;
    QLineEdit* m_chequeNo;
    QLineEdit* m_chequeBank;
    QDateEdit* m_chequeDate;
    QLabel* m_bankLabel;
    QComboBox* m_bank;
    QLineEdit* m_note;
    QDateEdit* m_date;
    QPushButton* m_save;
    QLabel* m_message;
    QLabel* m_cardName;
    QLabel* m_cardBefore;
    QLabel* m_cardAmount;
    QLabel* m_cardAfter;
    QLabel* m_done;
    QLabel* m_recentTitle;
    QListWidget* m_recent;
};

}  // namespace features::money
