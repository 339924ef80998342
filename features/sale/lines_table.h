#pragma once

#include <QTableWidget>
#include <string>
#include <vector>

#include "app/sale/sale_state.h"
#include "shell/ui_context.h"

namespace features::sale {

// The bill's lines: quantity and rate typed in place, each line's amount
// before discounts, the GST rate when the bill carries tax, and a remove
// button. A typed value is handed back as text; the screen decides.
class LinesTable : public QTableWidget {
    Q_OBJECT
public:
    enum Column { Name, Qty, Rate, Gst, Amount, Remove, ColumnCount };

    explicit LinesTable(const shell::UiContext& ui, QWidget* parent = nullptr);

    // Rebuilds only when the lines themselves came or went; otherwise the
    // figures change in place, so an input being typed in keeps its text.
    void setLines(const std::vector<app::sale::SaleLine>& lines, bool showGst, bool returnMode);
    // Counter mode: names and amounts in larger type, to read from a step away.
    void setLarge(bool large) { m_large = large; }
    // Scrolls to the line and marks it for a moment.
    void flash(int position);
    QWidget* qtyInput(int position) const;
    QWidget* rateInput(int position) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void qtyTyped(int position, const QString& text, bool entered);
    void rateTyped(int position, const QString& text, bool entered);
    void removeRequested(int position);

private:
    void build(const std::vector<app::sale::SaleLine>& lines);
    void fitRows();
    void fill(int row, const app::sale::SaleLine& line);

    shell::UiContext m_ui;
    std::vector<std::string> m_keys;
    bool m_returnMode = false;
    bool m_large = false;
};

}  // namespace features::sale
