#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/sale/bill_totals.h"
#include "app/sale/sale_state.h"
#include "app/units/money.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace shell {
class NumberField;
}

namespace features::sale {

// Goods an offer gives away, named as the bill shows them.
struct FreeGoods {
    std::string offerName;
    std::string itemName;
    std::string unit;  // unit code
    int unitDecimals = 0;
    app::MilliQty qty{0};
};

// The figures under the lines: items total, the bill discount the cashier
// types, offers, tax, round off and the total.
class TotalsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TotalsPanel(const shell::UiContext& ui, QWidget* parent = nullptr);
    ~TotalsPanel() override;

    void setTotals(const app::sale::BillTotals& totals, app::sale::DocType type, bool priceInclusive,
                   const std::vector<FreeGoods>& freeGoods = {});
    // The bill discount as the state holds it; emits nothing.
    void setDiscount(app::sale::DiscountKind kind, std::int64_t value);
    // The coupon box is shown only while some active offer has a code.
    void setCoupon(bool offered, const std::string& code);

    // Alt+D.
    void focusDiscount();

signals:
    // value: Paise for an amount, BasisPoints for a percent.
    void discountChanged(app::sale::DiscountKind kind, std::int64_t value);
    void couponChanged(const QString& code);

private:
    struct Impl;
    Impl* d;
};

}  // namespace features::sale
