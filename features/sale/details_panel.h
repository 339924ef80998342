#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/sale/bill_settings.h"
#include "app/sale/sale_state.h"
#include "shell/ui_context.h"

namespace features::sale {

// "More details": the note, the commission, the delivery and the shop's own
// bill fields. The screen shows it beside the bill on Alt+M.
class DetailsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DetailsPanel(const shell::UiContext& ui, QWidget* parent = nullptr);
    ~DetailsPanel() override;

    // switches: feature switch key → on (BillSettings::switches).
    void setFields(const std::vector<app::sale::CustomBillField>& customFields,
                   const std::map<std::string, bool>& switches, app::sale::DocType type);
    // Emits nothing.
    void setExtras(const app::sale::Extras& extras);
    app::sale::Extras extras() const;

    // Alt+M: shows the panel with the cursor in its first input.
    void open();

signals:
    void extrasChanged(const app::sale::Extras& extras);
    // The panel's close button or Esc inside it.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    Impl* d;
};

}  // namespace features::sale
