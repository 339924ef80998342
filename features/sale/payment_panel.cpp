#include "features/sale/payment_panel.h"

namespace features::sale {

struct PaymentPanel::Impl {};

PaymentPanel::PaymentPanel(const shell::UiContext&, QWidget* parent) : QWidget(parent), d(new Impl) {}
PaymentPanel::~PaymentPanel() { delete d; }
void PaymentPanel::setBill(const app::sale::SaleState&, app::Paise, bool, QString) {}
void PaymentPanel::payCash() {}
void PaymentPanel::payUpi() {}
void PaymentPanel::payUdhaar() {}
void PaymentPanel::toggleSplit() {}
void PaymentPanel::toggleCheque() {}

}  // namespace features::sale
