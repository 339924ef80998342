#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "app/sale/sale_state.h"
#include "app/units/money.h"
#include "shell/ui_context.h"

namespace features::sale {

// How the customer pays: cash, UPI, udhaar, a split or a cheque. Only bills
// and returns take money; other documents say so instead.
class PaymentPanel : public QWidget {
    Q_OBJECT
public:
    explicit PaymentPanel(const shell::UiContext& ui, QWidget* parent = nullptr);
    ~PaymentPanel() override;

    // Called after every change of the bill. Amounts being typed survive as
    // long as the payment in the state is the same.
    void setBill(const app::sale::SaleState& state, app::Paise total, bool hasParty, QString partyName);

public slots:
    // Alt+1, Alt+2, Alt+3.
    void payCash();
    void payUpi();
    void payUdhaar();
    // Pressing the active one again returns to cash.
    void toggleSplit();
    void toggleCheque();

signals:
    void paymentChanged(app::sale::Pay pay, app::sale::SplitAmounts split, app::sale::ChequeDetails cheque,
                        std::optional<app::Paise> tendered);

private:
    void choose(app::sale::Pay pay);
    void refresh();

    struct Impl;
    Impl* d;
};

}  // namespace features::sale
