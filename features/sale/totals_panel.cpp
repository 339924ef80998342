#include "features/sale/totals_panel.h"

namespace features::sale {

struct TotalsPanel::Impl {};

TotalsPanel::TotalsPanel(const shell::UiContext&, QWidget* parent) : QWidget(parent), d(new Impl) {}
TotalsPanel::~TotalsPanel() { delete d; }
void TotalsPanel::setTotals(const app::sale::BillTotals&, app::sale::DocType, bool, const std::vector<FreeGoods>&) {}
void TotalsPanel::setDiscount(app::sale::DiscountKind, std::int64_t) {}
void TotalsPanel::setCoupon(bool, const std::string&) {}
void TotalsPanel::focusDiscount() {}

}  // namespace features::sale
