/*
 * Small dialogs used while billing an item: quantity entry, batch choice and serial choice, plus
 * three yes/no questions. Each picker deletes itself once closed and reports its answer through a
 * signal emitted right after accept, so callers connect to that signal instead of reading the
 * dialog afterwards. The yes/no helpers wrap shell::confirm with sale texts and turn its bool into
 * an answer.
 */
#include "features/sale/bill_dialogs.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/sale/quantity_text.h"
#include "features/sale/sale_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/dialogs.h"
#include "shell/labels.h"
#include "shell/theme.h"

namespace features::sale {

using app::MilliQty;

namespace {

// Converts to std::string for text arguments and the quantity parser.
std::string str(const QString& s) { return s.toStdString(); }

}  // namespace

QuantityDialog::QuantityDialog(const shell::UiContext& ui, const app::sale::BillingItem& item, MilliQty left,
                               bool showStock, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_item(item) {
    setObjectName("quantityDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    const auto names = stock::shownNames(ui, item.name, item.nameLocal);
    setWindowTitle(names.main);
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 4, 2);
    layout->addWidget(shell::heading(names.main, this, shell::TextRole::Title, "quantityItem"));
    layout->addWidget(
        shell::plainLabel(money(item.saleRate) + " / " + unitName(ui, item.unit), this, "quantityRate"));
    // The stock line appears only when the caller asks for it and never for services; zero or
    // negative stock shows "out of stock" in the Bad tone.
    if (showStock && !item.isService) {
        auto* stockLine = shell::plainLabel(
            left.count() <= 0 ? saleText(ui, "outOfStock")
                              : saleText(ui, "inStock", {{"qty", str(quantity(ui, left, item.unitDecimals, item.unit))}}),
            this, "quantityStock");
        if (left.count() <= 0) shell::setTone(stockLine, shell::Tone::Bad);
        layout->addWidget(stockLine);
    }
    // Starts at "1", fully selected, so typing replaces it and a plain Enter adds one unit.
    m_input = new QLineEdit("1", this);
    m_input->setObjectName("quantityInput");
    layout->addWidget(m_input);
    auto* hint = shell::plainLabel(saleText(ui, "quantityHint"), this, "quantityHint");
    shell::setTone(hint, shell::Tone::Muted);
    shell::setTextRole(hint, shell::TextRole::Caption);
    layout->addWidget(hint);
    m_amount = shell::plainLabel({}, this, "quantityAmount");
    shell::setTextRole(m_amount, shell::TextRole::Strong);
    layout->addWidget(m_amount);
    auto* buttons = new QDialogButtonBox(this);
    auto* addButton = buttons->addButton(saleText(ui, "addButton"), QDialogButtonBox::AcceptRole);
    addButton->setObjectName("quantityAdd");
    shell::setButtonKind(addButton, shell::ButtonKind::Primary);
    auto* no = buttons->addButton(saleText(ui, "noButton"), QDialogButtonBox::RejectRole);
    no->setObjectName("quantityNo");
    layout->addWidget(buttons);
    connect(addButton, &QPushButton::clicked, this, [this] { add(); });
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_input, &QLineEdit::returnPressed, this, [this] { add(); });
    // textEdited fires only on user typing, so the amount recomputes on each keystroke; the update
    // call at the end of the constructor shows the amount for 1.
    connect(m_input, &QLineEdit::textEdited, this, [this] { update(); });
    m_input->selectAll();
    m_input->setFocus();
    update();
}

void QuantityDialog::update() {
    // parseQuantity follows the unit's decimals; text that does not parse leaves the amount blank.
    const auto qty = app::sale::parseQuantity(str(m_input->text()), m_item.unitDecimals);
    m_amount->setText(qty ? money(app::amountOf(m_item.saleRate, *qty)) : QString());
}

void QuantityDialog::add() {
    const auto qty = app::sale::parseQuantity(str(m_input->text()), m_item.unitDecimals);
    // An invalid quantity keeps the dialog open with the text selected for retyping.
    if (!qty) {
        m_input->selectAll();
        return;
    }
    const MilliQty chosen = *qty;
    // The answer goes out only after accept, so any listener sees this dialog already closed.
    accept();
    emit quantityChosen(chosen);
}

BatchPicker::BatchPicker(const shell::UiContext& ui, const app::sale::BillingItem& item,
                         std::vector<app::stock::SaleBatch> batches, const std::string& today, QWidget* parent)
    : QDialog(parent) {
    setObjectName("batchPicker");
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps only batches with stock above zero; their indexes match the first rows of the list.
    for (const auto& b : batches)
        if (b.stock.count() > 0) m_batches.push_back(b);
    const auto names = stock::shownNames(ui, item.name, item.nameLocal);
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 4, 2);
    layout->addWidget(shell::heading(saleText(ui, "whichBatch", {{"item", str(names.main)}}), this,
                                     shell::TextRole::Title));
    layout->addWidget(shell::plainLabel(saleText(ui, m_batches.empty() ? "noBatchInStock" : "batchFirstOnTop"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName("batchList");
    for (const auto& b : m_batches) {
        QStringList parts{saleText(ui, "batchNo", {{"batch", b.batchNo}}),
                          saleText(ui, "batchLeft", {{"qty", str(quantity(ui, b.stock, item.unitDecimals, item.unit))}})};
        if (b.mrp) parts << saleText(ui, "batchMrp", {{"amount", str(money(*b.mrp))}});
        // Compares as strings, so a batch counts as expired only when its expiry sorts before
        // today; this matches dates only when both use the same sortable form.
        if (!b.expiry.empty())
            parts << (b.expiry < today ? saleText(ui, "batchExpired")
                                       : saleText(ui, "batchExpires", {{"date", str(stock::dayText(ui, b.expiry))}}));
        new QListWidgetItem(parts.join("   ·   "), m_list);
    }
    // The last row is "without batch" at index m_batches.size(): with 2 batches, rows 0 and 1 are
    // batches and row 2 is without.
    new QListWidgetItem(saleText(ui, "withoutBatch"), m_list);
    // Preselects the first batch, or "without batch" when none has stock.
    m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemActivated, this, [this] { choose(); });
    m_list->setFocus();
}

void BatchPicker::choose() {
    const int row = m_list->currentRow();
    std::optional<app::stock::SaleBatch> batch;
    // Any row past the batches gives no batch.
    if (row >= 0 && static_cast<std::size_t>(row) < m_batches.size()) batch = m_batches[static_cast<std::size_t>(row)];
    accept();
    emit batchChosen(batch);
}

SerialPicker::SerialPicker(const shell::UiContext& ui, const app::sale::BillingItem& item,
                           std::vector<std::string> inStock, QWidget* parent)
    : QDialog(parent), m_ui(ui) {
    setObjectName("serialPicker");
    setAttribute(Qt::WA_DeleteOnClose);
    const auto names = stock::shownNames(ui, item.name, item.nameLocal);
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 4, 2);
    layout->addWidget(shell::heading(saleText(ui, "whichSerials", {{"item", str(names.main)}}), this,
                                     shell::TextRole::Title));
    layout->addWidget(shell::plainLabel(saleText(ui, inStock.empty() ? "noSerialsInStock" : "tickSerials"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName("serialList");
    for (const auto& s : inStock) {
        auto* row = new QListWidgetItem(QString::fromStdString(s), m_list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(m_list);
    m_input = new QLineEdit(this);
    m_input->setObjectName("serialInput");
    // Catches Enter in the input before the line edit or the dialog handles it.
    m_input->installEventFilter(this);
    layout->addWidget(m_input);
    m_count = shell::plainLabel({}, this, "serialCount");
    layout->addWidget(m_count);
    auto* use = new QPushButton(saleText(ui, "useThese"), this);
    use->setObjectName("serialUse");
    shell::setButtonKind(use, shell::ButtonKind::Primary);
    layout->addWidget(use);
    connect(use, &QPushButton::clicked, this, [this] { finish(); });
    // itemChanged fires when a tick changes, including rows added by addTyped, which keeps the
    // count current.
    connect(m_list, &QListWidget::itemChanged, this, [this] { showCount(); });
    showCount();
    m_input->setFocus();
}

std::vector<std::string> SerialPicker::picked() const {
    std::vector<std::string> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) out.push_back(str(m_list->item(i)->text()));
    return out;
}

void SerialPicker::showCount() { m_count->setText(saleText(m_ui, "serialsPicked", {{"count", std::to_string(picked().size())}})); }

void SerialPicker::addTyped() {
    // A typed serial that matches a row ticks that row; otherwise it becomes a new ticked row, so
    // repeating an entry never duplicates it.
    const QString typed = m_input->text().trimmed();
    m_input->clear();
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->text() == typed) {
            m_list->item(i)->setCheckState(Qt::Checked);
            return;
        }
    auto* row = new QListWidgetItem(typed, m_list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Checked);
}

void SerialPicker::finish() {
    const auto serials = picked();
    // With nothing ticked the dialog stays open.
    if (serials.empty()) return;
    accept();
    emit serialsChosen(serials);
}

bool SerialPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter on an empty input finishes, just like the button; with text it adds the
            // serial. Returning true keeps the key from reaching the dialog.
            if (m_input->text().trimmed().isEmpty())
                finish();
            else
                addTyped();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool askSellAnyway(QWidget* parent, const shell::UiContext& ui, const QString& title, const QString& body) {
    // True only when the user picks the sell button.
    return shell::confirm(parent, title, body, saleText(ui, "yesSell"), saleText(ui, "noButton"), "sellAnyway");
}

RateAnswer askNewRate(QWidget* parent, const shell::UiContext& ui, const QString& title, const QString& body) {
    // Any result other than the save button, as reported by confirm, means OnlyThisBill.
    return shell::confirm(parent, title, body, saleText(ui, "saveNewRate"), saleText(ui, "onlyThisBill"), "newRate")
               ? RateAnswer::SaveForNextTime
               : RateAnswer::OnlyThisBill;
}

bool askCreditLimit(QWidget* parent, const shell::UiContext& ui, const QString& name, const QString& limit,
                    const QString& after) {
    // The caller passes the name and amounts already formatted; true means credit is given past
    // the limit.
    return shell::confirm(parent, saleText(ui, "limitCrossTitle", {{"name", str(name)}}),
                          saleText(ui, "limitCrossBody", {{"limit", str(limit)}, {"after", str(after)}}),
                          saleText(ui, "yesGiveUdhaar"), saleText(ui, "noButton"), "creditLimit");
}

}  // namespace features::sale
