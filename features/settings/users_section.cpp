/*
 * Builds the settings section that lists the people who may sign in, and lets a manager add them,
 * give them a new PIN, change their role, turn them off or on, and allow the detailed view. A live
 * query over the current book feeds render. Render rebuilds the list and stores each row's fields
 * in item data roles; selected reads them back, and updateButtons enables the actions from them.
 * Every change runs in one transaction on the book's worker after a permission check, and its
 * result comes back on the UI thread as an error or a message. PIN entry goes through the PinFlow
 * dialog, which steps through current, new, repeat and saving.
 */
#include "features/settings/users_section.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/safety/activity_log.h"
#include "app/users/users.h"
#include "shell/flow_layout.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "features/safety/widgets.h"
#include "shell/pin_pad.h"
#include "shell/undo_toast.h"

namespace features::settings {

using namespace features::safety;

namespace {

// Base data role for the row id. Render stores name, role, active flag, detailed flag and owner
// count at kIdRole + 1 through + 5, and selected and updateButtons read them back at the same
// offsets.
constexpr int kIdRole = Qt::UserRole;

// Any code other than owner or ca, including an empty one, gets the staff label.
const char* roleKey(const std::string& role) {
    if (role == "owner") return "roleOwner";
    if (role == "ca") return "roleCa";
    return "roleStaff";
}

// Falls back to staff in the same way as roleKey, so the label and the hint always agree.
const char* roleHintKey(const std::string& role) {
    if (role == "owner") return "hintOwner";
    if (role == "ca") return "hintCa";
    return "hintStaff";
}

// "Works as": the role list with a line saying what the chosen role may do.
// Both the new-person dialog and the change-role dialog use it.
QComboBox* addRolePicker(const shell::UiContext& ui, QDialog& dialog, QVBoxLayout* layout, const std::string& current,
                         const char* objectName) {
    layout->addWidget(plainLabel(safetyText(ui, "worksAs"), &dialog));
    auto* role = new QComboBox(&dialog);
    role->setObjectName(objectName);
    // Each item carries its role code as user data, which is what callers read back through
    // currentData.
    for (const char* code : {"staff", "ca", "owner"}) role->addItem(safetyText(ui, roleKey(code)), code);
    // findData returns -1 when current is not one of the three codes, and max clamps that to index
    // 0, the staff entry.
    role->setCurrentIndex(std::max(0, role->findData(QString::fromStdString(current))));
    layout->addWidget(role);
    // The first hint comes from current, not from the chosen item; for an unknown code both still
    // show staff, because of the shared fallback.
    auto* hint = plainLabel(safetyText(ui, roleHintKey(current)), &dialog);
    layout->addWidget(hint);
    // The hint label is the connection's context object, so the connection ends when the dialog's
    // widgets are destroyed.
    QObject::connect(role, &QComboBox::currentIndexChanged, hint, [ui, role, hint] {
        hint->setText(safetyText(ui, roleHintKey(role->currentData().toString().toStdString())));
    });
    return role;
}

// Writes the activity entry inside the caller's transaction, so the log row commits or rolls back
// together with the change it describes.
void logUsers(app::db::Tx& tx, std::int64_t actor, std::int64_t userId, const std::string& summary,
              const app::Clock& clock) {
    app::safety::logActivity(tx, {actor, "settings.users", "user", userId, summary, std::nullopt}, clock);
}

// A new PIN typed twice on the PIN pad, after the current one when a person
// changes their own. The typed digits live only in the pad and this dialog.
class PinFlow : public QDialog {
public:
    // Answers on the UI thread whether the PIN signs in this person; an
    // error (a wait after too many wrong PINs) is shown on the pad.
    using CheckCurrent =
        std::function<void(const std::string&, std::function<void(std::exception_ptr, bool ok)>)>;
    using Done = std::function<void(std::exception_ptr)>;
    using Finish = std::function<void(const std::string& pin, Done done)>;

    // A null checkCurrent skips the current-PIN step, and the flow starts at the new PIN. finish
    // is called once both new entries match, and the callback it is given decides whether the
    // dialog closes or asks again.
    PinFlow(const shell::UiContext& ui, const QString& intro, CheckCurrent checkCurrent, Finish finish,
            QWidget* parent)
        : QDialog(parent), m_ui(ui), m_check(std::move(checkCurrent)), m_finish(std::move(finish)) {
        setObjectName("pinFlow");
        setModal(true);
        auto* l = new QVBoxLayout(this);
        l->addWidget(plainLabel(intro, this));
        m_prompt = heading("", this, shell::TextRole::Heading);
        m_prompt->setObjectName("pinPrompt");
        l->addWidget(m_prompt);
        m_pad = new shell::PinPad(ui.text("shell", "erase"), ui.text("shell", "clear"), this);
        l->addWidget(m_pad);
        auto* cancel = new QPushButton(safetyText(ui, "cancel"), this);
        // Not auto-default, so Enter goes to the pad rather than pressing Cancel.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        l->addWidget(cancel, 0, Qt::AlignRight);
        setStep(m_check ? Step::Current : Step::New);
        connect(m_pad, &shell::PinPad::submitted, this, [this](const QString& pin) { submitted(pin.toStdString()); });
        m_pad->setFocus();
    }

private:
    // Current waits for the existing PIN. New and Again take the new PIN twice. Saving ignores
    // input while finish runs.
    enum class Step { Current, New, Again, Saving };

    void setStep(Step step) {
        m_step = step;
        // Saving keeps the new-PIN prompt on screen while the save is out.
        const char* key = step == Step::Current ? "typeCurrentPin" : step == Step::Again ? "typeAgain" : "typeNewPin";
        m_prompt->setText(safetyText(m_ui, key));
    }

    void submitted(const std::string& pin) {
        switch (m_step) {
            case Step::Current: {
                // The pad is disabled while the check runs, so a second PIN cannot be sent before
                // the first one is answered.
                m_pad->setEnabled(false);
                // The check answers later on the UI thread; the QPointer lets the callback find
                // out whether the dialog was deleted meanwhile.
                QPointer<PinFlow> self(this);
                m_check(pin, [self](std::exception_ptr error, bool ok) {
                    auto* const me = self.data();
                    if (!me) return;
                    me->m_pad->setEnabled(true);
                    me->m_pad->setFocus();
                    if (ok) {
                        me->setStep(Step::New);
                        me->m_pad->clear();
                    } else {
                        // An error, such as a wait after too many wrong PINs, is shown instead of
                        // the plain wrong-PIN text; either way the step stays at Current.
                        me->m_pad->refuse(error ? me->m_ui.errorText(error) : me->m_ui.text("errors", "wrongPin"));
                    }
                });
                return;
            }
            case Step::New:
                // The first entry is kept only until the repeat is compared with it.
                m_first = pin;
                setStep(Step::Again);
                m_pad->clear();
                return;
            case Step::Again:
                // A mismatch drops both entries and restarts at New. For example, 1234 followed by
                // 1243 goes back to asking for a new PIN.
                if (pin != m_first) {
                    m_first.clear();
                    setStep(Step::New);
                    m_pad->refuse(m_ui.text("errors", "pinMismatch"));
                    return;
                }
                m_first.clear();
                // From here on, further submits do nothing until finish answers.
                setStep(Step::Saving);
                {
                    QPointer<PinFlow> self(this);
                    m_finish(pin, [self](std::exception_ptr failure) {
                        auto* const me = self.data();
                        if (!me) return;
                        if (!failure) {
                            me->accept();
                            return;
                        }
                        // After a failed save the new PIN is typed twice again; the current PIN is
                        // not asked for a second time.
                        me->setStep(Step::New);
                        me->m_pad->refuse(me->m_ui.errorText(failure));
                    });
                }
                return;
            case Step::Saving:
                return;
        }
    }

    shell::UiContext m_ui;
    CheckCurrent m_check;
    Finish m_finish;
    QLabel* m_prompt;
    shell::PinPad* m_pad;
    // Replaced by setStep in the constructor.
    Step m_step = Step::New;
    std::string m_first;
};

}  // namespace

// Builds the heading, the add button, the list, the action row and the detailed checkbox, connects
// them, and starts the live query last, so that its first data finds its signals already
// connected.
UsersSection::UsersSection(const shell::ScreenContext& context, Services& services, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_services(services),
      m_query(context.ui.current, [](app::db::Session& s) { return app::users::listPeople(s); }) {
    setObjectName("usersSection");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(safetyText(ui, "usersTitle"), this, shell::TextRole::Title));
    layout->addWidget(plainLabel(safetyText(ui, "usersBody"), this));
    m_add = new QPushButton(safetyText(ui, "addPerson"), this);
    m_add->setObjectName("addPerson");
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    m_list = new QListWidget(this);
    m_list->setObjectName("userList");
    layout->addWidget(m_list, 1);
    auto* rowBox = new QWidget(this);
    // The flow layout lets the three buttons wrap onto more lines when the translated labels are
    // long.
    auto* row = new shell::FlowLayout(rowBox);
    shell::spaceLayout(row, 0, 2);
    m_pin = new QPushButton(safetyText(ui, "changePin"), this);
    m_pin->setObjectName("changePin");
    m_role = new QPushButton(safetyText(ui, "changeRole"), this);
    m_role->setObjectName("changeRole");
    m_onOff = new QPushButton(safetyText(ui, "turnOff"), this);
    m_onOff->setObjectName("turnOnOff");
    m_detailed = new QCheckBox(safetyText(ui, "canOpenDetailed"), this);
    m_detailed->setObjectName("canOpenDetailed");
    row->addWidget(m_pin);
    row->addWidget(m_role);
    row->addWidget(m_onOff);
    layout->addWidget(rowBox);
    // Its own line: a long label in some languages would squeeze the buttons.
    layout->addWidget(m_detailed);
    m_message = plainLabel("", this, "usersMessage");
    layout->addWidget(m_message);

    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    // A failed query shows the error in the message line and leaves the list as it was.
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    connect(m_list, &QListWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addPerson(); });
    connect(m_pin, &QPushButton::clicked, this, [this] { changePin(); });
    connect(m_role, &QPushButton::clicked, this, [this] { changeRole(); });
    // One button does both jobs. The action is picked from the selected person's active flag at
    // click time, which matches the text updateButtons gave the button.
    connect(m_onOff, &QPushButton::clicked, this, [this] {
        const auto p = selected();
        if (p && p->active) turnOff();
        else if (p) turnOn();
    });
    // Uses clicked, not toggled, so the setChecked calls in updateButtons never start a write.
    connect(m_detailed, &QCheckBox::clicked, this, [this](bool on) { setDetailed(on); });
    // Focus given to the section lands on the add button.
    setFocusProxy(m_add);
    m_query.start();
}

void UsersSection::say(const QString& text) { m_message->setText(text); }

void UsersSection::render() {
    const auto rows = m_query.data();
    // Nothing is drawn until the query has delivered rows.
    if (!rows) return;
    const auto& ui = m_ctx.ui;
    const auto language = ui.language.get();
    const auto& me = m_ctx.user;
    // Remembers the selected id before clearing, so the same person stays selected after a
    // refresh; it is 0 when nothing is selected.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kIdRole).toLongLong() : 0;
    m_list->clear();
    for (const auto& r : *rows) {
        const std::int64_t id = r["id"].toInt();
        QString title = QString::fromStdString(r["name"].toText());
        // Marks the signed-in person's own row.
        if (me && me->id == id) title += " " + safetyText(ui, "you");
        QString line = safetyText(ui, roleKey(r["role"].toText()));
        if (r["is_active"].toInt() == 0) line += " · " + safetyText(ui, "turnedOff");
        const auto last = r["last_login_at"].optText();
        // The second line is the role, then "turned off" when inactive, then the last sign-in time
        // or "not signed in", joined by middle dots.
        line += " · " + (last ? safetyText(ui, "lastUsed", {{"when", whenText(language, *last)}})
                              : safetyText(ui, "notSignedIn"));
        auto* item = new QListWidgetItem(title + "\n" + line, m_list);
        item->setData(kIdRole, QVariant::fromValue<qlonglong>(id));
        item->setData(kIdRole + 1, QString::fromStdString(r["name"].toText()));
        item->setData(kIdRole + 2, QString::fromStdString(r["role"].toText()));
        item->setData(kIdRole + 3, r["is_active"].toInt() != 0);
        item->setData(kIdRole + 4, r["can_switch_detailed"].toInt() != 0);
        // The owner count comes with every row; updateButtons uses it to spot the last owner.
        item->setData(kIdRole + 5, static_cast<int>(r["owners"].toInt()));
        // The first row is selected by default, and the remembered person replaces it when found
        // later, so a non-empty list always has a selection.
        if (id == keep || m_list->count() == 1) m_list->setCurrentItem(item);
    }
    // Also runs when the list is empty, so the buttons reflect that nothing is selected.
    updateButtons();
}

// Rebuilds the person from the item's data roles; the owner count at kIdRole + 5 is not part of
// Person and is read directly where needed.
std::optional<UsersSection::Person> UsersSection::selected() const {
    const auto* item = m_list->currentItem();
    if (!item) return std::nullopt;
    return Person{item->data(kIdRole).toLongLong(), item->data(kIdRole + 1).toString().toStdString(),
                  item->data(kIdRole + 2).toString().toStdString(), item->data(kIdRole + 3).toBool(),
                  item->data(kIdRole + 4).toBool()};
}

void UsersSection::updateButtons() {
    const auto p = selected();
    const auto& me = m_ctx.user;
    const bool self = p && me && me->id == p->id;
    const int owners = m_list->currentItem() ? m_list->currentItem()->data(kIdRole + 5).toInt() : 0;
    // Only an active owner can be the last one. With owners at 1 and that owner selected, the off
    // button is hidden; an inactive owner still shows turn-on.
    const bool lastOwner = p && p->active && p->role == "owner" && owners <= 1;
    // A new PIN is offered only to active people.
    m_pin->setEnabled(p && p->active);
    m_role->setEnabled(p.has_value());
    // Never offered for oneself nor for the last owner; the core refuses them too.
    m_onOff->setVisible(p && !self && !lastOwner);
    m_onOff->setText(safetyText(m_ctx.ui, p && !p->active ? "turnOn" : "turnOff"));
    // Only staff can have the detailed view switched. Any other role shows the box checked and
    // disabled.
    m_detailed->setEnabled(p && p->role == "staff");
    m_detailed->setChecked(p && (p->detailed || p->role != "staff"));
}

// Does nothing when nobody is signed in. The work runs in one transaction on the book's worker
// after the manage check, so a refused right rolls everything back. On the UI thread any exception
// goes to the message line and skips after; otherwise after runs if it was given.
void UsersSection::write(std::function<void(app::db::Tx&, std::int64_t)> work, std::function<void()> after) {
    const auto& me = m_ctx.user;
    if (!me) return;
    const std::int64_t actor = me->id;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [work, actor](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) {
                app::users::requirePermission(tx, actor, "settings.manage");
                work(tx, actor);
            });
        },
        [this, after](std::future<void>& f) {
            try {
                f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            if (after) after();
        });
}

// Asks for a name and a role in a blocking dialog, then opens a PinFlow with no current-PIN step.
// The person is created only when the PIN pair is saved, in the same transaction as the log entry.
void UsersSection::addPerson() {
    const auto& ui = m_ctx.ui;
    QDialog ask(this);
    ask.setObjectName("addPersonDialog");
    ask.setWindowTitle(safetyText(ui, "addPerson"));
    auto* l = new QVBoxLayout(&ask);
    l->addWidget(plainLabel(safetyText(ui, "nameLabel"), &ask));
    auto* name = new QLineEdit(&ask);
    name->setObjectName("personName");
    l->addWidget(name);
    auto* role = addRolePicker(ui, ask, l, "staff", "personRole");
    auto* error = plainLabel("", &ask, "personError");
    l->addWidget(error);
    auto* buttons = new QDialogButtonBox(&ask);
    buttons->addButton(safetyText(ui, "next"), QDialogButtonBox::AcceptRole);
    buttons->addButton(safetyText(ui, "cancel"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    // Intercepts accept: a blank or spaces-only name keeps the dialog open with a message.
    connect(buttons, &QDialogButtonBox::accepted, &ask, [&] {
        if (name->text().trimmed().isEmpty()) {
            error->setText(safetyText(ui, "fillThis"));
            name->setFocus();
            return;
        }
        ask.accept();
    });
    name->setFocus();
    if (ask.exec() != QDialog::Accepted) return;

    const std::string who = name->text().trimmed().toStdString();
    // An unrecognised role code becomes staff.
    const auto chosen = app::users::roleFromCode(role->currentData().toString().toStdString()).value_or(app::users::Role::Staff);
    const app::Clock& clock = ui.clock;
    // The PIN flow outlives this call, so the section is reached through a QPointer and checked
    // before each use.
    QPointer<UsersSection> self(this);
    auto* flow = new PinFlow(
        ui, safetyText(ui, "picksPin", {{"name", who}}), {},
        [self, who, chosen, &clock](const std::string& pin, PinFlow::Done done) {
            auto* const me = self.data();
            if (!me) return;
            const auto& signedIn = me->m_ctx.user;
            if (!signedIn) return;
            const std::int64_t actor = signedIn->id;
            shell::onCurrentBook<void>(
                me->m_ctx.ui.current, me,
                [who, chosen, pin, actor, &clock](app::db::Session& s) {
                    s.transaction([&](app::db::Tx& tx) {
                        app::users::requirePermission(tx, actor, "settings.manage");
                        const auto id =
                            app::users::createUser(tx, actor, who, chosen, pin, app::users::DetailedView::No, clock);
                        logUsers(tx, actor, id, "Added user " + who, clock);
                    });
                },
                [self, done, who](std::future<void>& f) {
                    try {
                        f.get();
                    } catch (...) {
                        done(std::current_exception());
                        return;
                    }
                    // done closes the PIN dialog first; the confirmation then appears in the
                    // section's message line.
                    done(nullptr);
                    if (auto* const m = self.data()) m->say(safetyText(m->m_ctx.ui, "canSignIn", {{"name", who}}));
                });
        },
        this);
    // open returns at once, and WA_DeleteOnClose frees the flow when it closes.
    flow->setAttribute(Qt::WA_DeleteOnClose);
    flow->open();
}

// For one's own PIN, the flow first checks the current PIN and keeps it in a shared slot that the
// save passes to the core. For someone else's there is no check, and the save needs the manage
// right.
void UsersSection::changePin() {
    const auto p = selected();
    const auto& me = m_ctx.user;
    if (!p || !me) return;
    const auto& ui = m_ctx.ui;
    const bool self = me->id == p->id;
    const app::Clock& clock = ui.clock;
    PinFlow::CheckCurrent check;
    // The core asks for the current PIN again when the new one is saved.
    auto current = std::make_shared<std::optional<std::string>>();
    // For someone else, check stays empty, so PinFlow starts at the new PIN and the current slot
    // stays unset.
    if (self) {
        const std::int64_t id = p->id;
        // The current PIN must sign in this very person.
        check = [this, id, current, &clock](const std::string& pin, std::function<void(std::exception_ptr, bool)> answer) {
            shell::onCurrentBook<bool>(
                m_ctx.ui.current, this,
                [pin, id, &clock](app::db::Session& s) {
                    // Succeeds only when the PIN signs in this id, not just anyone.
                    return app::users::checkPin(s, pin, {.userId = id}, clock).has_value();
                },
                [pin, current, answer](std::future<bool>& result) {
                    try {
                        const bool ok = result.get();
                        // The slot is filled only when the PIN matched.
                        if (ok) *current = pin;
                        answer(nullptr, ok);
                    } catch (...) {
                        answer(std::current_exception(), false);
                    }
                });
        };
    }
    QPointer<UsersSection> guard(this);
    auto* flow = new PinFlow(
        ui, self ? safetyText(ui, "ownPinIntro") : safetyText(ui, "newPinFor", {{"name", p->name}}), check,
        [guard, person = *p, current, &clock](const std::string& pin, PinFlow::Done done) {
            if (!guard) return;
            const auto& signedIn = guard->m_ctx.user;
            if (!signedIn) return;
            const std::int64_t actor = signedIn->id;
            shell::onCurrentBook<void>(
                guard->m_ctx.ui.current, guard,
                [person, pin, actor, current = *current, &clock](app::db::Session& s) {
                    s.transaction([&](app::db::Tx& tx) {
                        // Anyone may change their own PIN; someone else's takes the right.
                        if (actor != person.id) app::users::requirePermission(tx, actor, "settings.manage");
                        app::users::changePin(tx, actor, person.id, {.pin = pin, .current = current}, clock);
                        logUsers(tx, actor, person.id, "Changed PIN of " + person.name, clock);
                    });
                },
                [guard, done, name = person.name](std::future<void>& f) {
                    try {
                        f.get();
                    } catch (...) {
                        done(std::current_exception());
                        return;
                    }
                    done(nullptr);
                    if (guard) guard->say(safetyText(guard->m_ctx.ui, "pinChanged", {{"name", name}}));
                });
        },
        this);
    flow->setAttribute(Qt::WA_DeleteOnClose);
    flow->open();
}

// Shows a blocking role dialog; the change and its log entry then go through write.
void UsersSection::changeRole() {
    const auto p = selected();
    if (!p) return;
    const auto& ui = m_ctx.ui;
    QDialog ask(this);
    ask.setObjectName("roleDialog");
    ask.setWindowTitle(safetyText(ui, "changeRole"));
    auto* l = new QVBoxLayout(&ask);
    auto* role = addRolePicker(ui, ask, l, p->role, "newRole");
    auto* buttons = new QDialogButtonBox(&ask);
    buttons->addButton(safetyText(ui, "save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(safetyText(ui, "cancel"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    role->setFocus();
    if (ask.exec() != QDialog::Accepted) return;
    const std::string code = role->currentData().toString().toStdString();
    // Choosing the role the person already has writes nothing.
    if (code == p->role) return;
    const auto newRole = app::users::roleFromCode(code).value_or(app::users::Role::Staff);
    const app::Clock& clock = ui.clock;
    write(
        [person = *p, newRole, &clock](app::db::Tx& tx, std::int64_t actor) {
            app::users::setRole(tx, actor, person.id, newRole);
            logUsers(tx, actor, person.id, "Changed what " + person.name + " can do", clock);
        },
        [this, name = p->name, code] {
            // The message names the new role by its label, looked up from the chosen code.
            say(safetyText(m_ctx.ui, "roleSaved", {{"name", name}, {"role", safetyText(m_ctx.ui, roleKey(code)).toStdString()}}));
        });
}

void UsersSection::turnOff() {
    const auto p = selected();
    if (!p) return;
    const auto& ui = m_ctx.ui;
    // If the confirmation is declined, nothing changes.
    if (!shell::confirm(this, safetyText(ui, "turnOffAsk", {{"name", p->name}}), safetyText(ui, "turnOffBody"),
                        safetyText(ui, "turnOff"), safetyText(ui, "cancel"), "turnOffAsk"))
        return;
    const app::Clock& clock = ui.clock;
    write(
        [person = *p, &clock](app::db::Tx& tx, std::int64_t actor) {
            app::users::setActive(tx, actor, person.id, false);
            logUsers(tx, actor, person.id, "Turned off user " + person.name, clock);
        },
        [this, person = *p, &clock] {
            // The undo notice replaces the message line. Its action turns the person back on in
            // its own transaction, with the right checked again.
            m_message->clear();
            const auto& me = m_ctx.user;
            // With no undo host or nobody signed in, no notice is shown, but the person stays
            // turned off.
            if (!m_ctx.undo || !me) return;
            const std::int64_t actor = me->id;
            m_ctx.undo->showNotice(safetyText(m_ctx.ui, "isTurnedOff", {{"name", person.name}}), {},
                                   [person, actor, &clock](app::db::Session& s) {
                                       s.transaction([&](app::db::Tx& tx) {
                                           app::users::requirePermission(tx, actor, "settings.manage");
                                           app::users::setActive(tx, actor, person.id, true);
                                           logUsers(tx, actor, person.id, "Turned on user " + person.name, clock);
                                       });
                                   });
        });
}

// Turning on needs no confirmation and offers no undo; it only reports in the message line.
void UsersSection::turnOn() {
    const auto p = selected();
    if (!p) return;
    const app::Clock& clock = m_ctx.ui.clock;
    write(
        [person = *p, &clock](app::db::Tx& tx, std::int64_t actor) {
            app::users::setActive(tx, actor, person.id, true);
            logUsers(tx, actor, person.id, "Turned on user " + person.name, clock);
        },
        [this, name = p->name] { say(safetyText(m_ctx.ui, "isTurnedOn", {{"name", name}})); });
}

// No after step runs; a failure is still shown by write in the message line.
void UsersSection::setDetailed(bool on) {
    const auto p = selected();
    if (!p) return;
    const app::Clock& clock = m_ctx.ui.clock;
    write(
        [person = *p, on, &clock](app::db::Tx& tx, std::int64_t actor) {
            app::users::setDetailedView(tx, actor, person.id,
                                        on ? app::users::DetailedView::Yes : app::users::DetailedView::No);
            logUsers(tx, actor, person.id, "Changed what " + person.name + " can do", clock);
        },
        {});
}

}  // namespace features::settings
