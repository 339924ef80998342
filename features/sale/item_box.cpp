/*
 * Turns what the cashier types into one of three signals: a chosen item, an entered code, or a
 * request to create an item from the text. Every edit reruns refresh, which searches the index,
 * lists up to kRows hits plus a final create row, and records each hit's item id in m_shown so a
 * row number maps back to an item. The event filter on the line edit stamps each key with a time,
 * feeds printable keys to the scan detector, and routes the arrows, Esc and Enter to move, clear
 * and enter. Each path that emits clears the box first, so the list is already empty when a
 * listener reacts.
 */
#include "features/sale/item_box.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "features/sale/sale_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/keys.h"
#include "shell/theme.h"

namespace features::sale {

using app::sale::BillingItem;

ItemBox::ItemBox(const shell::UiContext& ui, QWidget* parent) : QWidget(parent), m_ui(ui) {
    setObjectName("itemBox");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 1);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("itemInput");
    m_edit->setPlaceholderText(saleText(ui, "itemPlaceholder"));
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    m_list = new QListWidget(this);
    m_list->setObjectName("itemResults");
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_list->hide();
    layout->addWidget(m_list);
    // textEdited fires only for the user's own edits, not for clear() or setText, which is why
    // clear() calls refresh itself.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { refresh(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
        const int r = m_list->row(row);
        // A row past the end of m_shown can only be the create row, which is always last, so
        // clicking it takes the typed text as a new item.
        if (r >= 0 && static_cast<std::size_t>(r) < m_shown.size()) {
            const auto id = m_shown[static_cast<std::size_t>(r)];
            clear();
            emit itemChosen(id);
        } else {
            createFromText();
        }
    });
}

// Only the pointer is kept: the vector must stay alive while the box uses it, and every search
// hit's position is read as an index into it.
void ItemBox::setItems(const std::vector<BillingItem>* items, app::search::SearchIndex index) {
    m_items = items;
    m_index = std::move(index);
    refresh();
}

void ItemBox::setShowStock(bool show) {
    if (m_showStock == show) return;
    m_showStock = show;
    refresh();
}

// A hidden list reports 0 rows and row -1, so callers see the same thing as for an empty box.
int ItemBox::rowCount() const { return m_list->isVisible() ? m_list->count() : 0; }
int ItemBox::currentRow() const { return m_list->isVisible() ? m_list->currentRow() : -1; }

void ItemBox::clear() {
    m_edit->clear();
    // Also drops whatever keys the scan detector has gathered so far.
    m_scan.clear();
    refresh();
}

void ItemBox::createFromText() {
    const QString name = m_edit->text().trimmed();
    // Blank or all-space text does nothing and leaves the box as it is.
    if (name.isEmpty()) return;
    clear();
    emit createRequested(name);
}

QString ItemBox::rowText(const BillingItem& item) const {
    const auto names = stock::shownNames(m_ui, item.name, item.nameLocal);
    QStringList parts{names.main};
    if (!names.second.isEmpty()) parts << names.second;
    if (m_showStock && !item.isService) {
        // Stock left is stock minus what this bill already holds, when an OnBill callback is set;
        // e.g. 5 in stock with 2 on the bill shows 3, and 0 or less shows out of stock.
        const app::MilliQty left = item.stock - (m_onBill ? m_onBill(item.id) : app::MilliQty{0});
        parts << (left.count() <= 0 ? saleText(m_ui, "outOfStock")
                                    : saleText(m_ui, "inStock", {{"qty", quantity(m_ui, left, item.unitDecimals,
                                                                                   item.unit).toStdString()}}));
    }
    parts << money(item.saleRate) + " / " + unitName(m_ui, item.unit);
    return parts.join("   ·   ");
}

void ItemBox::refresh() {
    m_list->clear();
    m_shown.clear();
    const QString text = m_edit->text().trimmed();
    // Esc is claimed only while there is text, matching the event filter, which keeps Esc only
    // when the edit is not empty.
    m_edit->setProperty(shell::kClaimedKeys, text.isEmpty() ? QStringList{} : QStringList{"Esc"});
    if (text.isEmpty() || !m_items) {
        m_list->hide();
        return;
    }
    app::search::SearchOptions options;
    options.limit = kRows;
    for (const auto& hit : m_index.search(text.toStdString(), options)) {
        // A hit outside the items vector is skipped, so m_shown and the list's rows stay in step.
        if (hit.position >= m_items->size()) continue;
        const auto& item = (*m_items)[hit.position];
        m_shown.push_back(item.id);
        auto* row = new QListWidgetItem(rowText(item), m_list);
        row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(item.id));
    }
    new QListWidgetItem(saleText(m_ui, "addAsNewItem", {{"name", text.toStdString()}}) + "   Alt+C", m_list);
    // The first hit is made current; with no hits no row is, so Enter falls through to creating an
    // item.
    m_list->setCurrentRow(m_shown.empty() ? -1 : 0);
    const int rowHeight = m_list->sizeHintForRow(0);
    // The list is sized to show every row without scrolling; e.g. 3 hits plus the create row at 20
    // px each with a 1 px frame gives 82 px.
    m_list->setFixedHeight(rowHeight * m_list->count() + 2 * m_list->frameWidth());
    m_list->show();
}

void ItemBox::move(int step) {
    if (!m_list->isVisible() || m_list->count() == 0) return;
    // Clamped at both ends, so Up on the first row stays there and Down can reach the create row
    // but not go past it.
    const int row = std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1);
    m_list->setCurrentRow(row);
}

void ItemBox::enter(std::int64_t atMs) {
    // A scanner burst wins over everything else: its code is emitted whatever the list shows.
    const auto scanned = m_scan.enter(atMs);
    const QString text = m_edit->text().trimmed();
    if (scanned) {
        clear();
        emit codeEntered(QString::fromStdString(*scanned));
        return;
    }
    // Text equal to some item's barcode counts as a code too, so a code typed by hand acts like a
    // scan; items with an empty barcode never match.
    if (!text.isEmpty() && m_items &&
        std::any_of(m_items->begin(), m_items->end(),
                    [t = text.toStdString()](const BillingItem& i) { return !i.barcode.empty() && i.barcode == t; })) {
        clear();
        emit codeEntered(text);
        return;
    }
    const int row = m_list->isVisible() ? m_list->currentRow() : -1;
    if (row >= 0 && static_cast<std::size_t>(row) < m_shown.size()) {
        const auto id = m_shown[static_cast<std::size_t>(row)];
        clear();
        emit itemChosen(id);
        return;
    }
    createFromText();
}

bool ItemBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Time source order: the injected KeyTime, then the event's own stamp, then a made-up clock
    // that moves 1000 ms per key so unstamped keys never look like a fast burst.
    std::int64_t at = 0;
    if (m_keyTime) {
        at = m_keyTime(*key);
    } else if (key->timestamp() != 0) {
        at = static_cast<std::int64_t>(key->timestamp());
    } else {
        m_handTime += 1000;
        at = m_handTime;
    }
    switch (key->key()) {
    case Qt::Key_Down:
        move(1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Escape:
        // On an empty box Esc is not consumed and goes on to whoever else handles it.
        if (m_edit->text().isEmpty()) return false;
        clear();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enter(at);
        return true;
    default:
        break;
    }
    // Only plain printable characters reach the scan detector; the event still goes on to the
    // edit, so the character appears in the box.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !key->text().isEmpty() && key->text().at(0).isPrint())
        m_scan.character(key->text().toStdString(), at);
    return QWidget::eventFilter(watched, event);
}

}  // namespace features::sale
