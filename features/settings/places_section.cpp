/*
 * Settings section listing the book's branches, godowns and departments, where the user can add,
 * rename, remove, make main and set a branch. One live query reads all three lists. Each data
 * change renders every list again, except while a row is being renamed in place. Each List block
 * is built from its entry in kKinds, indexed by Kind, and every action finds its block again in
 * m_lists by that same index. Each write runs through write in a transaction on the current book,
 * and a failure is told on that list's message line.
 */
#include "features/settings/places_section.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "features/safety/widgets.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/list_rows.h"
#include "shell/undo_toast.h"

namespace features::settings {

namespace {

// Per-item data: id, stored name, main mark, branch id (0 for none) and the title as shown.
constexpr int kIdRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kMainRole = Qt::UserRole + 2;
constexpr int kBranchRole = Qt::UserRole + 3;  // 0: every branch
constexpr int kShownRole = Qt::UserRole + 4;

// What tells the three lists apart: their words and the names tests find them by.
struct KindInfo {
    const char* title;
    const char* body;
    const char* placeholder;
    const char* list;
    const char* editor;
    const char* name;
    const char* add;
    const char* rename;
    const char* remove;
    const char* makeMain;  // none for departments
    const char* branch;    // none for branches
};

// The order must match Kind. build indexes this array with the Kind's value, and the constructor
// gives m_lists Branch, Godown, Department in this order.
constexpr KindInfo kKinds[] = {
    {"branchesTitle", "branchesBody", "newBranch", "branchList", "branchRename", "newBranchName",
     "addBranch", "renameBranch", "removeBranch", "mainBranch", nullptr},
    {"godownsTitle", "godownsBody", "newGodown", "godownList", "godownRename", "newGodownName",
     "addGodown", "renameGodown", "removeGodown", "mainGodown", "godownBranch"},
    {"departmentsTitle", "departmentsBody", "newDepartment", "departmentList", "departmentRename",
     "newDepartmentName", "addDepartment", "renameDepartment", "removeDepartment", nullptr,
     "departmentBranch"},
};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A message line takes room only while it says something.
void say(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

// Renaming happens in the row itself. The editor holds the stored name (not
// the second line, not the local name shown in Hindi); what it commits goes
// to the book rather than into the row, which the next read fills again.
class RenameDelegate : public shell::RowDelegate {
public:
    using Commit = std::function<void(std::int64_t id, const QString& to)>;
    RenameDelegate(const char* editorName, Commit commit, QObject* parent)
        : shell::RowDelegate(parent), m_editorName(editorName), m_commit(std::move(commit)) {
        // closeEditor fires on both commit and cancel, so editing goes false either way.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { m_editing = false; });
    }
    bool editing() const { return m_editing; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        // The flag is set when the editor is made. createEditor is const, hence the mutable
        // member.
        m_editing = true;
        edit->setObjectName(m_editorName);
        // Esc cancels the rename here instead of leaving the screen.
        edit->setProperty(shell::kClaimedKeys, QStringList{"Esc"});
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(index.data(kNameRole).toString());
        // Selecting all lets typing replace the whole name.
        edit->selectAll();
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const QString to = static_cast<QLineEdit*>(editor)->text();
        // Only the trimmed text is compared, so "Main " against a stored "Main" writes nothing. A
        // real change still commits the untrimmed text.
        if (to.trimmed() != index.data(kNameRole).toString())
            m_commit(index.data(kIdRole).toLongLong(), to);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // The editor covers the whole row, both lines of it.
        editor->setGeometry(option.rect);
    }

private:
    const char* m_editorName;
    Commit m_commit;
    mutable bool m_editing = false;
};

bool editing(const QListWidget* list) {
    // Relies on every list's delegate being the RenameDelegate that build sets.
    return static_cast<const RenameDelegate*>(list->itemDelegate())->editing();
}

}  // namespace

PlacesSection::PlacesSection(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_query(context.ui.current, [](app::db::Session& s) {
          return Places{app::company::listBranches(s), app::stock::listGodowns(s),
                        app::company::listDepartments(s)};
      }) {
    setObjectName("placesSection");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);
    layout->addWidget(
        shell::heading(m_ctx.ui.text("settings", "placesTitle"), this, shell::TextRole::Title));
    layout->addWidget(shell::plainLabel(m_ctx.ui.text("settings", "placesBody"), this));
    // This order gives each entry in m_lists the index of its Kind, which the callbacks rely on.
    const Kind kinds[] = {Kind::Branch, Kind::Godown, Kind::Department};
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        m_lists[i].kind = kinds[i];
        build(m_lists[i], this);
    }
    layout->addStretch();
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    // A failed read is told on the branch list's message line, the first of the three.
    connect(&m_query, &shell::LiveQueryBase::failed, this,
            [this] { say(m_lists[0].message, m_ctx.ui.errorText(m_query.error())); });
    // Focus that enters the section lands on the branch list.
    setFocusProxy(m_lists[0].list);
    m_query.start();
}

void PlacesSection::build(List& l, QWidget* parent) {
    const auto& ui = m_ctx.ui;
    const KindInfo& k = kKinds[static_cast<int>(l.kind)];
    const auto t = [&](const char* key) {
        return ui.text("settings", key);
    };
    auto* box = features::safety::card(parent, nullptr);
    // The card is expected to carry a QVBoxLayout, which this cast assumes.
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addWidget(shell::heading(t(k.title), box, shell::TextRole::Heading));
    layout->addWidget(shell::plainLabel(t(k.body), box));

    l.list = new QListWidget(box);
    l.list->setObjectName(k.list);
    // Only the edit key starts a rename in the row. Double clicks and typing do not.
    l.list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Scroll bars are off because fitHeight makes the list as tall as its rows.
    l.list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l.list->setWordWrap(true);
    // kind is captured, not l: each callback looks its list up again in m_lists by index.
    const Kind kind = l.kind;
    auto* delegate = new RenameDelegate(
        k.editor,
        [this, kind](std::int64_t id, const QString& to) {
            rename(m_lists[static_cast<int>(kind)], id, to.toStdString());
        },
        l.list);
    l.list->setItemDelegate(delegate);
    // A read that arrived while a name was being typed waits until the editor closes.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this] { QTimer::singleShot(0, this, [this] { render(); }); });
    // The filter catches Delete on this list; see eventFilter.
    l.list->installEventFilter(this);
    layout->addWidget(l.list);
    l.empty = shell::plainLabel(t("placesNone"), box);
    shell::setTone(l.empty, shell::Tone::Muted);
    layout->addWidget(l.empty);

    auto* rowBox = new QWidget(box);
    l.actions = rowBox;
    auto* row = new shell::FlowLayout(rowBox);
    shell::spaceLayout(row, 0, 2);
    l.rename = new QPushButton(t("placeRename") + "  F2", rowBox);
    l.rename->setObjectName(k.rename);
    l.remove = new QPushButton(t("placeRemove") + "  Del", rowBox);
    l.remove->setObjectName(k.remove);
    row->addWidget(l.rename);
    row->addWidget(l.remove);
    // Only kinds with a makeMain name get the button, and departments have none.
    if (k.makeMain) {
        l.makeMain = new QPushButton(t("placeMakeMain"), rowBox);
        l.makeMain->setObjectName(k.makeMain);
        row->addWidget(l.makeMain);
        connect(l.makeMain, &QPushButton::clicked, this,
                [this, kind] { makeMain(m_lists[static_cast<int>(kind)]); });
    }
    // Godowns and departments get a branch choice; branches do not.
    if (k.branch) {
        // The word and its choice stay on one line together when the row wraps.
        l.branchBox = new QWidget(rowBox);
        auto* pair = new QHBoxLayout(l.branchBox);
        shell::spaceLayout(pair, 0, 2);
        auto* label = shell::plainLabel(t("placeBranch"), l.branchBox);
        l.branch = new QComboBox(l.branchBox);
        l.branch->setObjectName(k.branch);
        l.branch->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(l.branch);
        pair->addWidget(label);
        pair->addWidget(l.branch);
        row->addWidget(l.branchBox);
        // activated fires only on a user's choice, so the filling and setting of the combo in
        // renderList and updateButtons writes nothing.
        connect(l.branch, &QComboBox::activated, this,
                [this, kind] { chooseBranch(m_lists[static_cast<int>(kind)]); });
    }
    layout->addWidget(rowBox);

    auto* addBox = new QWidget(box);
    auto* addRow = new shell::FlowLayout(addBox);
    shell::spaceLayout(addRow, 0, 2);
    l.name = new QLineEdit(addBox);
    l.name->setObjectName(k.name);
    l.name->setPlaceholderText(t(k.placeholder));
    l.name->setAccessibleName(t(k.placeholder));
    // Wide enough to show the whole placeholder, plus some room.
    l.name->setMinimumWidth(l.name->fontMetrics().horizontalAdvance(l.name->placeholderText()) +
                            shell::space(6));
    l.add = new QPushButton(t("placeAdd") + "  Enter", addBox);
    l.add->setObjectName(k.add);
    addRow->addWidget(l.name);
    addRow->addWidget(l.add);
    layout->addWidget(addBox);
    l.message = shell::plainLabel("", box, nullptr);
    l.message->setObjectName(QString(k.list) + "Message");
    l.message->setVisible(false);
    layout->addWidget(l.message);

    connect(l.list, &QListWidget::currentItemChanged, this,
            [this, kind] { updateButtons(m_lists[static_cast<int>(kind)]); });
    connect(l.rename, &QPushButton::clicked, this, [this, kind] {
        auto& me = m_lists[static_cast<int>(kind)];
        if (auto* item = me.list->currentItem()) {
            me.list->setFocus();
            // The list takes focus first, so the editor opens inside it.
            me.list->editItem(item);
        }
    });
    connect(l.remove, &QPushButton::clicked, this,
            [this, kind] { remove(m_lists[static_cast<int>(kind)]); });
    // Enter in the name box adds, as the button's label says.
    connect(l.name, &QLineEdit::returnPressed, this,
            [this, kind] { add(m_lists[static_cast<int>(kind)]); });
    connect(l.add, &QPushButton::clicked, this,
            [this, kind] { add(m_lists[static_cast<int>(kind)]); });
    // The card goes into the section's own layout, after the cards built before it.
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(box);
    // With no rows yet, this starts rename and remove disabled.
    updateButtons(l);
}

PlacesSection::List* PlacesSection::listOf(QObject* widget) {
    for (auto& l : m_lists)
        if (l.list == widget) return &l;
    return nullptr;
}

bool PlacesSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        List* l = listOf(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (l && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
            !editing(l->list)) {
            remove(*l);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlacesSection::render() {
    // Nothing to show until the first read arrives.
    if (!m_query.data()) return;
    for (auto& l : m_lists)
        if (editing(l.list)) return;
    for (auto& l : m_lists) renderList(l);
}

void PlacesSection::renderList(List& l) {
    const auto& places = *m_query.data();
    const auto& ui = m_ctx.ui;
    const auto t = [&](const char* key) {
        return ui.text("settings", key);
    };
    // In Hindi a godown's title is its local name, when it has one.
    const bool hindi = ui.language.get() == app::text::Language::Hi;
    // The branch of a godown or department means something only with two branches or more.
    const bool branched = places.branches.size() > 1;
    std::map<std::int64_t, QString> branchNames;
    for (const auto& b : places.branches) branchNames[b.id] = qs(b.name);
    const auto branchLine = [&](std::optional<std::int64_t> id) -> QString {
        if (!branched) return {};
        // A missing branch id, or one not among the branches, reads as all branches.
        const auto found = id ? branchNames.find(*id) : branchNames.end();
        return found == branchNames.end() ? t("allBranches") : found->second;
    };

    struct Shown {
        std::int64_t id;
        std::string name;
        QString title, line;
        bool isMain;
        std::int64_t branch;
    };
    std::vector<Shown> rows;
    switch (l.kind) {
        case Kind::Branch:
            for (const auto& b : places.branches)
                rows.push_back(
                    {b.id, b.name, qs(b.name), b.isMain ? t("placeMain") : QString(), b.isMain, 0});
            break;
        case Kind::Godown:
            // The head of the list is the default, marked or first by id.
            for (std::size_t i = 0; i < places.godowns.size(); ++i) {
                const auto& g = places.godowns[i];
                const bool local = hindi && !g.nameLocal.empty();
                QStringList line;
                // The second line carries the other name: the stored name under a local title, or
                // the local name under the stored title.
                if (local)
                    line << qs(g.name);
                else if (!g.nameLocal.empty())
                    line << qs(g.nameLocal);
                // Only index 0 is marked main, so the read must put the default godown first.
                if (i == 0) line << t("placeMain");
                if (const QString b = branchLine(g.branchId); !b.isEmpty()) line << b;
                // The title may be the local name, but the stored name is still kept for the
                // rename editor.
                rows.push_back({g.id, g.name, qs(local ? g.nameLocal : g.name), line.join(" · "),
                                i == 0, g.branchId.value_or(0)});
            }
            break;
        case Kind::Department:
            for (const auto& d : places.departments)
                rows.push_back({d.id, d.name, qs(d.name), branchLine(d.branchId), false,
                                d.branchId.value_or(0)});
            break;
    }
    // The main one first, then by the name shown; the core already sorts
    // branches and departments, godowns come by id.
    std::stable_sort(rows.begin(), rows.end(), [](const Shown& a, const Shown& b) {
        // stable_sort keeps the read's order between equal titles. Case folding makes "godown" and
        // "Godown" compare equal.
        if (a.isMain != b.isMain) return a.isMain;
        return QString::localeAwareCompare(a.title.toCaseFolded(), b.title.toCaseFolded()) < 0;
    });

    // The row to keep selected: a freshly added id in select wins, then the current row's id, else
    // 0.
    const std::int64_t keep = l.select ? l.select
                              : l.list->currentItem()
                                  ? l.list->currentItem()->data(kIdRole).toLongLong()
                                  : 0;
    // select is used once. Later renders keep whatever row is current.
    l.select = 0;
    // Quiet while it is filled again: an empty list for a moment would turn
    // the buttons off, and a button that has the focus would lose it.
    const QSignalBlocker quiet(l.list);
    l.list->clear();
    for (const auto& r : rows) {
        auto* item =
            new QListWidgetItem(r.line.isEmpty() ? r.title : r.title + "\n" + r.line, l.list);
        // Every row is made editable, so the delegate can open on it.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(kIdRole, QVariant::fromValue<qlonglong>(r.id));
        item->setData(kNameRole, qs(r.name));
        item->setData(kShownRole, r.title);
        item->setData(kMainRole, r.isMain);
        item->setData(kBranchRole, QVariant::fromValue<qlonglong>(r.branch));
        if (r.id == keep) l.list->setCurrentItem(item);
    }
    // Falls back to the first row when the kept id is gone, e.g. right after removing it.
    if (!l.list->currentItem() && l.list->count() > 0) l.list->setCurrentRow(0);
    l.list->setVisible(l.list->count() > 0);
    l.empty->setVisible(l.list->count() == 0);
    // Actions hide with an empty list, while the add row stays.
    l.actions->setVisible(l.list->count() > 0);
    fitHeight(l.list);

    // The combo is refilled on each render: 0 for all branches first, then each branch with its
    // id.
    if (l.branch) {
        l.branch->clear();
        l.branch->addItem(t("allBranches"), QVariant::fromValue<qlonglong>(0));
        for (const auto& b : places.branches)
            l.branch->addItem(qs(b.name), QVariant::fromValue<qlonglong>(b.id));
        // The branch choice shows only with two branches or more, the same rule branchLine
        // follows.
        l.branchBox->setVisible(branched);
    }
    // Called by hand because the blocker held back currentItemChanged while the list was refilled.
    updateButtons(l);
}

void PlacesSection::fitHeight(QListWidget* list) {
    // A short list shows all its rows; the page scrolls, not the list.
    int height = 2 * list->frameWidth();
    // Adds each row's height hint to the frame, with space(8) as the least inner height, even for
    // an empty list.
    for (int row = 0; row < list->count(); ++row) height += list->sizeHintForRow(row);
    list->setFixedHeight(std::max(height, 2 * list->frameWidth() + shell::space(8)));
}

std::optional<PlacesSection::Row> PlacesSection::selected(const List& l) const {
    const auto* item = l.list->currentItem();
    if (!item) return std::nullopt;
    return Row{item->data(kIdRole).toLongLong(), item->data(kNameRole).toString().toStdString(),
               item->data(kShownRole).toString().toStdString(), item->data(kMainRole).toBool()};
}

void PlacesSection::updateButtons(List& l) {
    const auto row = selected(l);
    l.rename->setEnabled(row.has_value());
    l.remove->setEnabled(row.has_value());
    // Make main is off for the row that is already main.
    if (l.makeMain) l.makeMain->setEnabled(row && !row->isMain);
    if (l.branch) {
        const auto* item = l.list->currentItem();
        l.branch->setEnabled(item != nullptr);
        // With no current row the combo shows all branches (0).
        const qlonglong branch = item ? item->data(kBranchRole).toLongLong() : 0;
        // A branch that is gone reads as every branch.
        l.branch->setCurrentIndex(std::max(0, l.branch->findData(QVariant::fromValue(branch))));
    }
}

void PlacesSection::write(List& l, std::function<void(app::db::Tx&, std::int64_t)> work,
                          std::function<void()> after) {
    const auto& me = m_ctx.user;
    // Without a signed-in user nothing is written and no message appears.
    if (!me) return;
    const std::int64_t actor = me->id;
    // The completion finds the list again by this index.
    const int index = static_cast<int>(l.kind);
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [work, actor](app::db::Session& s) {
            // The work runs in one transaction on the book's worker, with the user's id as the
            // actor.
            s.transaction([&](app::db::Tx& tx) { work(tx, actor); });
        },
        [this, index, after](std::future<void>& f) {
            auto& list = m_lists[static_cast<std::size_t>(index)];
            try {
                f.get();
            } catch (...) {
                // A failure shows on this list's message line and skips after.
                say(list.message, m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // Success clears any earlier message before after runs.
            say(list.message, {});
            if (after) after();
        });
}

void PlacesSection::add(List& l) {
    // The name is sent exactly as typed.
    const std::string name = l.name->text().toStdString();
    const app::Clock& clock = m_ctx.ui.clock;
    const Kind kind = l.kind;
    // Shared so the worker can store the new id and the completion, which runs later, can read it.
    auto id = std::make_shared<std::int64_t>(0);
    write(
        l,
        [name, kind, id, &clock](app::db::Tx& tx, std::int64_t actor) {
            switch (kind) {
                case Kind::Branch:
                    *id = app::company::addBranch(tx, name, actor, clock);
                    break;
                case Kind::Godown:
                    *id = app::stock::addGodown(tx, name, actor, clock);
                    break;
                case Kind::Department:
                    *id = app::company::addDepartment(tx, name, actor, clock);
                    break;
            }
        },
        [this, kind, id] {
            auto& me = m_lists[static_cast<int>(kind)];
            me.name->clear();
            // select makes the next render choose the new row.
            me.select = *id;
        });
}

void PlacesSection::rename(List& l, std::int64_t id, const std::string& to) {
    const app::Clock& clock = m_ctx.ui.clock;
    const Kind kind = l.kind;
    write(l,
          [id, to, kind, &clock](app::db::Tx& tx, std::int64_t actor) {
              switch (kind) {
                  case Kind::Branch:
                      app::company::renameBranch(tx, id, to, actor, clock);
                      break;
                  case Kind::Godown:
                      app::stock::renameGodown(tx, id, to, actor, clock);
                      break;
                  case Kind::Department:
                      app::company::renameDepartment(tx, id, to, actor, clock);
                      break;
              }
          },
          {});
}

void PlacesSection::remove(List& l) {
    const auto row = selected(l);
    if (!row) return;
    const auto& ui = m_ctx.ui;
    // Asks first; any answer but yes leaves the row in place.
    if (!shell::confirm(this, ui.text("settings", "placeRemoveAsk", {{"name", row->shown}}),
                        ui.text("settings", "placeRemoveBody"), ui.text("settings", "placeRemove"),
                        features::safety::safetyText(ui, "cancel"), "removePlaceAsk"))
        return;
    const app::Clock& clock = ui.clock;
    const Kind kind = l.kind;
    // A copy of the row, since the selection may change before the write finishes.
    const Row r = *row;
    write(
        l,
        [r, kind, &clock](app::db::Tx& tx, std::int64_t actor) {
            switch (kind) {
                case Kind::Branch:
                    app::company::removeBranch(tx, r.id, actor, clock);
                    break;
                case Kind::Godown:
                    app::stock::removeGodown(tx, r.id, actor, clock);
                    break;
                case Kind::Department:
                    app::company::removeDepartment(tx, r.id, actor, clock);
                    break;
            }
        },
        [this, r, kind, &clock] {
            const auto& me = m_ctx.user;
            // Undo is offered only with a toast and a signed-in user. Otherwise the removal stands
            // with no undo.
            if (!m_ctx.undo || !me) return;
            const std::int64_t actor = me->id;
            // Bringing back the main one makes it the main one again: removing cleared the mark.
            m_ctx.undo->showNotice(
                m_ctx.ui.text("settings", "placeRemoved", {{"name", r.shown}}), {},
                [r, kind, actor, &clock](app::db::Session& s) {
                    s.transaction([&](app::db::Tx& tx) {
                        switch (kind) {
                            case Kind::Branch:
                                app::company::bringBackBranch(tx, r.id, actor, clock);
                                if (r.isMain) app::company::makeMainBranch(tx, r.id, actor, clock);
                                break;
                            case Kind::Godown:
                                app::stock::bringBackGodown(tx, r.id, actor, clock);
                                if (r.isMain) app::stock::makeDefaultGodown(tx, r.id, actor, clock);
                                break;
                            case Kind::Department:
                                // Departments have no main mark to restore.
                                app::company::bringBackDepartment(tx, r.id, actor, clock);
                                break;
                        }
                    });
                });
        });
}

void PlacesSection::makeMain(List& l) {
    const auto row = selected(l);
    // Nothing to do for the row that is already main, whose button is disabled too.
    if (!row || row->isMain) return;
    const app::Clock& clock = m_ctx.ui.clock;
    const Kind kind = l.kind;
    const std::int64_t id = row->id;
    write(l,
          [id, kind, &clock](app::db::Tx& tx, std::int64_t actor) {
              // Only branches and godowns get a make-main button, so anything that is not a branch
              // here is a godown.
              if (kind == Kind::Branch)
                  app::company::makeMainBranch(tx, id, actor, clock);
              else
                  app::stock::makeDefaultGodown(tx, id, actor, clock);
          },
          {});
}

void PlacesSection::chooseBranch(List& l) {
    const auto row = selected(l);
    if (!row || !l.branch) return;
    // Item data 0 stands for all branches and is sent as no branch.
    const qlonglong chosen = l.branch->currentData().toLongLong();
    const std::optional<std::int64_t> branch =
        chosen == 0 ? std::nullopt : std::optional<std::int64_t>(chosen);
    const app::Clock& clock = m_ctx.ui.clock;
    const Kind kind = l.kind;
    const std::int64_t id = row->id;
    write(l,
          [id, branch, kind, &clock](app::db::Tx& tx, std::int64_t actor) {
              // Branches have no branch combo, so anything that is not a godown here is a
              // department.
              if (kind == Kind::Godown)
                  app::company::setGodownBranch(tx, id, branch, actor, clock);
              else
                  app::company::setDepartmentBranch(tx, id, branch, actor, clock);
          },
          {});
}

}  // namespace features::settings
