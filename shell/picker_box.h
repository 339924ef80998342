#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/search/search_index.h"
#include "shell/ui_context.h"

class QLineEdit;
class QListWidget;

namespace shell {

// The box where the user types a few letters and picks a record: items on
// the bill, parties, ledgers. An empty box offers the 8 most used records;
// text offers the 8 best matches. Down opens the list and moves, Up moves,
// Enter picks, Esc closes the list; picking clears the box and moves on to
// the next input. Where the screen allows it, a last row (or Alt+C) makes a
// new record from the typed text, once, however often it is pressed.
class PickerBox : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kRows = 8;
    using CreateLabel = std::function<QString(const QString& typed)>;
    using RowText = std::function<QString(const app::search::SearchDocument& document)>;

    explicit PickerBox(const UiContext& ui, QWidget* parent = nullptr);

    void setDocuments(std::vector<app::search::SearchDocument> documents);
    // With the index over the same documents already built, off the UI
    // thread, for lists long enough that building it here would stall typing.
    void setDocuments(std::vector<app::search::SearchDocument> documents, app::search::SearchIndex index);
    // How a row names its record; the primary name by default.
    void setRowText(RowText text);
    // Offers the create row, worded by `label`; none by default.
    void setCreateLabel(CreateLabel label);
    // The record asked for by createRequested was made (it is then picked),
    // or could not be (nothing).
    void createFinished(std::optional<app::search::SearchDocument> created);

    QLineEdit* input() const { return m_edit; }
    bool isListOpen() const;
    // Rows shown: the records, then the create row when offered.
    int rowCount() const;
    int currentRow() const;

signals:
    void picked(const app::search::SearchDocument& document);
    void createRequested(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void openList();
    void closeList();
    void move(int step);
    void pickCurrent();
    void pick(std::size_t position);
    void create();
    bool createOffered() const;

    UiContext m_ui;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    std::vector<app::search::SearchDocument> m_documents;
    app::search::SearchIndex m_index;
    std::vector<std::size_t> m_shown;  // positions in m_documents, row by row
    CreateLabel m_createLabel;
    RowText m_rowText;
    bool m_creating = false;
};

}  // namespace shell
