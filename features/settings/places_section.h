#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/company/branches.h"
#include "app/stock/godowns.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::settings {

// Branches, godowns and departments, each a list to add to, rename in place
// (F2, Enter saves, Esc cancels), remove (Delete, with an undo) and, for
// the first two, pick the main one. Godowns and departments belong to a
// branch, a choice offered only once there is more than one branch.
class PlacesSection : public QWidget {
    Q_OBJECT
public:
    PlacesSection(const shell::ScreenContext& context, QWidget* parent = nullptr);

    struct Places {
        std::vector<app::company::Branch> branches;
        std::vector<app::stock::Godown> godowns;
        std::vector<app::company::Department> departments;
        bool operator==(const Places&) const = default;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Branch, Godown, Department };
    struct Row {
        std::int64_t id = 0;
        std::string name;   // as stored
        std::string shown;  // as the list shows it: the local name in Hindi
        bool isMain = false;
    };
    struct List {
        Kind kind = Kind::Branch;
        QListWidget* list = nullptr;
        QLabel* empty = nullptr;
        QWidget* actions = nullptr;  // the row under the list, hidden while it is empty
        QPushButton* rename = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* makeMain = nullptr;  // none for departments
        QWidget* branchBox = nullptr;     // the word and the choice; none for branches
        QComboBox* branch = nullptr;
        QLineEdit* name = nullptr;
        QPushButton* add = nullptr;
        QLabel* message = nullptr;
        std::int64_t select = 0;  // the row to pick once it is listed: a new one
    };

    void build(List& l, QWidget* parent);
    void render();
    void renderList(List& l);
    void fitHeight(QListWidget* list);
    void updateButtons(List& l);
    std::optional<Row> selected(const List& l) const;
    List* listOf(QObject* widget);

    void add(List& l);
    void rename(List& l, std::int64_t id, const std::string& to);
    void remove(List& l);
    void makeMain(List& l);
    void chooseBranch(List& l);
    // One transaction on the book's worker; its outcome goes to the list's message line.
    void write(List& l, std::function<void(app::db::Tx&, std::int64_t actor)> work,
               std::function<void()> after);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<Places> m_query;
    std::array<List, 3> m_lists;
};

}  // namespace features::settings
