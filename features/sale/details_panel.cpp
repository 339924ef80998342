#include "features/sale/details_panel.h"

namespace features::sale {

struct DetailsPanel::Impl {
    app::sale::Extras extras;
};

DetailsPanel::DetailsPanel(const shell::UiContext&, QWidget* parent) : QWidget(parent), d(new Impl) {}
DetailsPanel::~DetailsPanel() { delete d; }
void DetailsPanel::setFields(const std::vector<app::sale::CustomBillField>&, const std::map<std::string, bool>&,
                             app::sale::DocType) {}
void DetailsPanel::setExtras(const app::sale::Extras& extras) { d->extras = extras; }
app::sale::Extras DetailsPanel::extras() const { return d->extras; }
void DetailsPanel::open() { show(); }

}  // namespace features::sale
