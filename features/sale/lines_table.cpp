/*
 * Shows the bill's lines as a table whose name, quantity, rate and remove cells are widgets and
 * whose GST and amount cells are plain items. setLines compares the lines' keys with m_keys and
 * calls build only when they differ, then fill writes each row's figures into the existing
 * widgets, skipping any input that has focus. Typed quantities and rates go out through LineInput
 * as text with their row number, and the remove button emits its row, each number captured when
 * the row was built. fitRows runs after every update and, deferred by a zero timer, after resizes,
 * so that wrapped names get the height they need.
 */
#include "features/sale/lines_table.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/units/format.h"
#include "features/sale/sale_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/labels.h"
#include "shell/theme.h"

namespace features::sale {

using app::sale::SaleLine;

namespace {

// Formats the magnitude and puts the sign in front; e.g. -12345 paise gives whole 123 and part 45,
// shown as "-123.45", and 5 paise gives "0.05".
QString plainMoney(app::Paise p) {
    // Typed back as it shows, so no grouping commas.
    const std::int64_t c = p.count();
    const std::int64_t whole = (c < 0 ? -c : c) / 100, part = (c < 0 ? -c : c) % 100;
    return QString("%1%2.%3").arg(c < 0 ? "-" : "").arg(whole).arg(part, 2, 10, QChar('0'));
}

// Enter on a line's input hands the text over at once; leaving it does too.
class LineInput : public QLineEdit {
public:
    using Typed = std::function<void(const QString&, bool entered)>;
    LineInput(Typed typed, QWidget* parent) : QLineEdit(parent), m_typed(std::move(typed)) {
        setAlignment(Qt::AlignRight);
        // Enter has already handed the text over, so the next editingFinished after it, such as
        // when focus leaves, is skipped once.
        connect(this, &QLineEdit::editingFinished, this, [this] {
            if (m_byEnter) {
                m_byEnter = false;
                return;
            }
            // Leaving an input sends its text with entered false only if it was changed; an
            // untouched input sends nothing.
            if (isModified()) m_typed(text(), false);
            setModified(false);
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter never reaches QLineEdit and always sends the text with entered true, even when it
        // is unchanged.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_byEnter = true;
            setModified(false);
            m_typed(text(), true);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    Typed m_typed;
    bool m_byEnter = false;
};

}  // namespace

LinesTable::LinesTable(const shell::UiContext& ui, QWidget* parent) : QTableWidget(parent), m_ui(ui) {
    setObjectName("billLines");
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({saleText(ui, "colItem"), saleText(ui, "colQty"), saleText(ui, "colRate"),
                               saleText(ui, "colGst"), saleText(ui, "colAmount"), QString()});
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    auto* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Name, QHeaderView::Stretch);
    // An input's own size hint is far wider than a quantity or a rate needs;
    // the name column gets what they do not.
    header->setSectionResizeMode(Qty, QHeaderView::Fixed);
    header->setSectionResizeMode(Rate, QHeaderView::Fixed);
    header->resizeSection(Qty, shell::space(34));
    header->resizeSection(Rate, shell::space(22));
    // A new width for the name column changes how names wrap; fitRows waits for the event loop so
    // the other columns have settled first.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == Name) QTimer::singleShot(0, this, [this] { fitRows(); });
    });
}

// GST is hidden rather than removed, so the Column values stay valid as indexes.
void LinesTable::setLines(const std::vector<SaleLine>& lines, bool showGst, bool returnMode) {
    m_returnMode = returnMode;
    setColumnHidden(Gst, !showGst);
    std::vector<std::string> keys;
    for (const auto& l : lines) keys.push_back(l.key);
    // Equal keys in the same order keep the existing widgets; any added, removed or reordered line
    // rebuilds every row.
    if (keys != m_keys) build(lines);
    // Every row is filled even without a rebuild, since the figures can change while the keys stay
    // the same.
    for (std::size_t i = 0; i < lines.size(); ++i) fill(static_cast<int>(i), lines[i]);
    fitRows();
}

// A wrapped name needs the height it takes at the column's width, which the
// table's own sizing (by size hint) does not ask for.
void LinesTable::fitRows() {
    // Qt sizes the rows first; the loop below only makes a row taller, never shorter.
    resizeRowsToContents();
    const int width = columnWidth(Name);
    for (int row = 0; row < rowCount(); ++row) {
        QWidget* name = cellWidget(row, Name);
        if (!name || !name->layout()) continue;
        // A layout with height-for-width reports the height at the name column's width; without
        // one the widget's size hint is used, and one pixel is added for the grid line.
        const int needed = name->layout()->hasHeightForWidth() ? name->layout()->totalHeightForWidth(width)
                                                               : name->sizeHint().height();
        const int withGrid = needed + (showGrid() ? 1 : 0);
        if (withGrid > rowHeight(row)) setRowHeight(row, withGrid);
    }
}

void LinesTable::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // Names wrap to the new width; rows follow once the columns have settled.
    QTimer::singleShot(0, this, [this] { fitRows(); });
}

// Each row gets new widgets; setCellWidget on a row that already had one deletes the old widget.
void LinesTable::build(const std::vector<SaleLine>& lines) {
    m_keys.clear();
    for (const auto& l : lines) m_keys.push_back(l.key);
    setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < rowCount(); ++row) {
        auto* name = new QWidget(this);
        auto* nameLayout = new QVBoxLayout(name);
        shell::spaceLayout(nameLayout, 1, 0);
        auto* main = shell::plainLabel({}, name, "lineName");
        // m_large is read only here, so setLarge takes effect at the next rebuild.
        if (m_large) shell::setTextRole(main, shell::TextRole::Heading);
        auto* base = shell::plainLabel({}, name, "lineBaseRate");
        shell::setTextRole(base, shell::TextRole::Caption);
        shell::setTone(base, shell::Tone::Muted);
        nameLayout->addWidget(main);
        nameLayout->addWidget(base);
        setCellWidget(row, Name, name);

        auto* qtyCell = new QWidget(this);
        auto* qtyLayout = new QHBoxLayout(qtyCell);
        shell::spaceLayout(qtyLayout, 1, 1);
        // Each handler captures its row number; a rebuild follows any change in the lines, so the
        // number stays right for that row.
        auto* qty = new LineInput([this, row](const QString& t, bool e) { emit qtyTyped(row, t, e); }, qtyCell);
        qty->setObjectName(QString("lineQty%1").arg(row));
        qty->setMinimumWidth(shell::space(12));
        auto* unit = shell::plainLabel({}, qtyCell, "lineUnit");
        qtyLayout->addWidget(qty);
        qtyLayout->addWidget(unit);
        setCellWidget(row, Qty, qtyCell);

        // Unlike quantity, which sits in a cell beside its unit label, the rate input is the cell
        // widget itself; qtyInput and rateInput follow this.
        auto* rate = new LineInput([this, row](const QString& t, bool e) { emit rateTyped(row, t, e); }, this);
        rate->setObjectName(QString("lineRate%1").arg(row));
        rate->setMinimumWidth(shell::space(12));
        setCellWidget(row, Rate, rate);

        auto* gst = new QTableWidgetItem;
        gst->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, Gst, gst);
        auto* amount = new QTableWidgetItem;
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, Amount, amount);

        auto* remove = new QPushButton(saleText(m_ui, "removeLine"), this);
        remove->setObjectName(QString("lineRemove%1").arg(row));
        shell::setButtonKind(remove, shell::ButtonKind::Quiet);
        connect(remove, &QPushButton::clicked, this, [this, row] { emit removeRequested(row); });
        setCellWidget(row, Remove, remove);
    }
}

void LinesTable::fill(int row, const SaleLine& line) {
    const auto names = stock::shownNames(m_ui, line.name, line.nameLocal);
    if (auto* w = cellWidget(row, Name)) {
        // The labels are found by the object names given in build.
        w->findChild<QLabel*>("lineName")->setText(names.main);
        // The other name, and what the cashier should know about the line,
        // go under it so the name column stays narrow on a small screen.
        QStringList notes;
        if (!names.second.isEmpty()) notes << names.second;
        // The earlier rate is noted only for lines with an item id whose rate was changed by hand.
        if (line.itemId && line.rateChangedByHand())
            notes << saleText(m_ui, "baseRateWas", {{"rate", money(line.baseRate).toStdString()}});
        if (line.maxQty)
            notes << saleText(m_ui, "mostToReturn",
                              {{"qty", quantity(m_ui, *line.maxQty, line.unitDecimals, line.unit).toStdString()}});
        auto* base = w->findChild<QLabel*>("lineBaseRate");
        base->setText(notes.join("  ·  "));
        // With no notes the second label is hidden, so the row does not keep an empty line.
        base->setVisible(!notes.isEmpty());
    }
    if (auto* cell = cellWidget(row, Qty)) {
        auto* qty = cell->findChild<QLineEdit*>();
        // An input that has focus is not overwritten, so text being typed is not lost.
        if (!qty->hasFocus())
            qty->setText(QString::fromStdString(app::units::formatQuantity(line.qty, line.unitDecimals)));
        cell->findChild<QLabel*>("lineUnit")->setText(unitName(m_ui, line.unit));
    }
    if (auto* rate = qobject_cast<QLineEdit*>(cellWidget(row, Rate))) {
        if (!rate->hasFocus()) rate->setText(plainMoney(line.rate));
        // In return mode the rate can be seen but not typed over.
        rate->setReadOnly(m_returnMode);
    }
    item(row, Gst)->setText(QString::fromStdString(app::units::formatRate(line.gstRate)));
    // The amount comes from rate and quantity alone, before any discount.
    item(row, Amount)->setText(money(app::amountOf(line.rate, line.qty)));
}

void LinesTable::flash(int position) {
    // A position outside the table is ignored.
    if (position < 0 || position >= rowCount()) return;
    scrollTo(model()->index(position, Name));
    QWidget* name = cellWidget(position, Name);
    if (!name) return;
    shell::setTone(name, shell::Tone::Good);
    // The tone goes back to normal after 900 ms; the timer belongs to the name widget, so it is
    // dropped if a rebuild deletes that widget first.
    QTimer::singleShot(900, name, [name] { shell::setTone(name, shell::Tone::Normal); });
}

QWidget* LinesTable::qtyInput(int position) const {
    auto* cell = cellWidget(position, Qty);
    // Returns the line edit inside the quantity cell, or null when there is no such row.
    return cell ? cell->findChild<QLineEdit*>() : nullptr;
}

QWidget* LinesTable::rateInput(int position) const { return cellWidget(position, Rate); }

}  // namespace features::sale
