/*
 * A line edit with a hidden list beneath it that offers records from m_documents. refresh fills
 * the list and m_shown together, so list row i is record m_shown[i], and a row past the end of
 * m_shown is the create row. Key presses on the edit pass through eventFilter, which opens the
 * list, moves through it and picks. Picking clears the box, moves focus on and emits picked.
 * Creating goes out through createRequested and comes back through createFinished; m_creating
 * blocks a second request in the meantime.
 */
#include "shell/picker_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "shell/keys.h"

namespace shell {

PickerBox::PickerBox(const UiContext& ui, QWidget* parent) : QWidget(parent), m_ui(ui) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("pickerInput");
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    layout->addWidget(m_edit);
    m_list = new QListWidget(this);
    m_list->setObjectName("pickerList");
    m_list->setFocusPolicy(Qt::NoFocus);  // the keys stay in the box
    m_list->setVisible(false);
    layout->addWidget(m_list);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        refresh();
        // Empty text hides the list; otherwise openList still shows nothing when refresh left no
        // rows.
        if (text.trimmed().isEmpty()) closeList();
        else openList();
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_list->setCurrentItem(item);
        pickCurrent();
    });
}

void PickerBox::setDocuments(std::vector<app::search::SearchDocument> documents) {
    m_documents = std::move(documents);
    // The index is rebuilt from all documents with the clock's current time and the language's
    // document tag.
    m_index = app::search::SearchIndex(m_documents, m_ui.clock.now(), m_ui.language.documentTag());
    refresh();
}

void PickerBox::setDocuments(std::vector<app::search::SearchDocument> documents, app::search::SearchIndex index) {
    m_documents = std::move(documents);
    m_index = std::move(index);
    refresh();
}

void PickerBox::setRowText(RowText text) {
    m_rowText = std::move(text);
    refresh();
}

void PickerBox::setCreateLabel(CreateLabel label) {
    m_createLabel = std::move(label);
    refresh();
}

bool PickerBox::isListOpen() const { return m_list->isVisibleTo(this); }
int PickerBox::rowCount() const { return m_list->count(); }
int PickerBox::currentRow() const { return m_list->currentRow(); }

// The create row needs both a label and some non-blank text, so an empty box never offers it.
bool PickerBox::createOffered() const { return m_createLabel && !m_edit->text().trimmed().isEmpty(); }

void PickerBox::refresh() {
    m_shown.clear();
    const QString text = m_edit->text().trimmed();
    // With no text, the kRows records of highest useCount are shown; stable_sort keeps input order
    // among ties, so counts 3, 5, 3 give positions 1, 0, 2.
    if (text.isEmpty()) {
        std::vector<std::size_t> order(m_documents.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return m_documents[a].useCount > m_documents[b].useCount;
        });
        order.resize(std::min(order.size(), kRows));
        m_shown = std::move(order);
    } else {
        app::search::SearchOptions options;
        options.limit = kRows;
        // Each hit gives a position in m_documents, in the index's order, with at most kRows hits.
        for (const auto& hit : m_index.search(text.toStdString(), options)) m_shown.push_back(hit.position);
    }
    m_list->clear();
    for (const std::size_t p : m_shown) {
        const auto& document = m_documents[p];
        if (m_rowText) m_list->addItem(m_rowText(document));
        else m_list->addItem(document.names.empty() ? QString() : QString::fromStdString(document.names.front()));
    }
    if (createOffered()) {
        auto* row = new QListWidgetItem(m_createLabel(text), m_list);
        // Marks the create row; pickCurrent still tells it apart by its row lying past m_shown.
        row->setData(Qt::UserRole, true);
    }
    // The first row is made current so that Enter picks the top match straight away.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

void PickerBox::openList() {
    if (m_list->count() == 0) return;
    m_list->setVisible(true);
    // While the list is open Esc closes it rather than leaving the screen.
    m_edit->setProperty(kClaimedKeys, QStringList{"Esc"});
}

void PickerBox::closeList() {
    m_list->setVisible(false);
    m_edit->setProperty(kClaimedKeys, QStringList{});
}

void PickerBox::move(int step) {
    if (m_list->count() == 0) return;
    // Clamped, so Down on the last row and Up on the first row stay where they are.
    const int row = std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1);
    m_list->setCurrentRow(row);
}

void PickerBox::pickCurrent() {
    const int row = m_list->currentRow();
    if (row < 0) return;
    // Only the create row lies past the records.
    if (static_cast<std::size_t>(row) >= m_shown.size()) {
        create();
        return;
    }
    pick(m_shown[static_cast<std::size_t>(row)]);
}

void PickerBox::pick(std::size_t position) {
    // Copied, so the signal's argument stays valid even if a slot replaces the documents.
    const app::search::SearchDocument document = m_documents[position];
    m_edit->clear();
    closeList();
    refresh();
    // Focus moves to the next widget in the tab chain.
    focusNextPrevChild(true);
    emit picked(document);
}

void PickerBox::create() {
    if (!createOffered() || m_creating) return;  // one record, however often it is asked for
    m_creating = true;
    emit createRequested(m_edit->text().trimmed());
}

// An empty result only ends the pending request. A made record is appended and the index rebuilt
// so later searches find it, and then it is picked.
void PickerBox::createFinished(std::optional<app::search::SearchDocument> created) {
    m_creating = false;
    if (!created) return;
    m_documents.push_back(std::move(*created));
    m_index = app::search::SearchIndex(m_documents, m_ui.clock.now(), m_ui.language.documentTag());
    pick(m_documents.size() - 1);
}

bool PickerBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt+C is taken even with the list closed; create ignores it when no create row would be
    // offered.
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::AltModifier)) {
        create();
        return true;
    }
    switch (key->key()) {
        case Qt::Key_Down:
            // Down on a closed list refreshes it first, so the list shows matches for the current
            // text.
            if (!isListOpen()) {
                refresh();
                openList();
            } else {
                move(+1);
            }
            return true;
        case Qt::Key_Up:
            if (isListOpen()) move(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning false lets the key go on to the edit and the form around it.
            if (!isListOpen()) return false;  // the form's Enter
            pickCurrent();
            return true;
        case Qt::Key_Escape:
            if (!isListOpen()) return false;  // Back
            closeList();
            return true;
        default: return false;
    }
}

}  // namespace shell
