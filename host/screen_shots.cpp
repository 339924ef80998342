/*
 * Drives a whole program, on a temporary folder, to any page or screen and grabs it as an image
 * once it has settled. ShotProgram writes the look into a fresh preference file, builds a Program
 * on it, and reach() walks from whatever page is showing to the target by clicking the buttons a
 * user would: toScreen goes through toPin, and toPin through toPicker. The page on show is told
 * apart by the object name of the shell's current widget. settle() and waitFor() keep processing
 * events. They rely on the Activity event filter to know when widgets stopped changing, and on
 * no-op book calls to know that queued book work has answered.
 */
#include "host/screen_shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QThread>
#include <algorithm>
#include <functional>

#include "app/books/lifecycle.h"
#include "app/text/current_language.h"
#include "features/setup/setup_wizard.h"
#include "shell/async.h"
#include "shell/pin_pad.h"

namespace host::shots {

namespace {

using features::setup::Step;

constexpr int kQuietMs = 300;          // no widget changed for this long: the screen has settled
constexpr int kSettleLimitMs = 15000;  // a screen that never settles is grabbed anyway
constexpr int kOpenLimitMs = 60000;    // making the practice shop the first time

// These names are the spellings accepted after "setup:" and also the stems of the wizard page
// object names, since toSetup builds "stepGst" from "gst".
const std::pair<Step, const char*> kStepNames[] = {
    {Step::Language, "language"}, {Step::Shop, "shop"}, {Step::Owner, "owner"},
    {Step::Pin, "pin"},           {Step::Gst, "gst"},   {Step::Type, "type"},
    {Step::Summary, "summary"},
};

// A step missing from the table yields an empty name rather than failing.
const char* stepName(Step step) {
    for (const auto& [s, name] : kStepNames)
        if (s == step) return name;
    return "";
}

// When a widget last changed on screen. Results from the books arrive as
// queued calls and then show as layouts and paints; a quiet spell after the
// books have answered means the screen has what it asked for.
class Activity final : public QObject {
public:
    // Installed on the application, so it sees events for every widget of every window; the clock
    // starts here, so quietFor counts from construction until the first change.
    Activity() {
        m_since.start();
        qApp->installEventFilter(this);
    }
    ~Activity() override { qApp->removeEventFilter(this); }
    std::uint64_t count() const { return m_count; }
    qint64 quietFor() const { return m_since.elapsed(); }

protected:
    // Counts only widget events that show a visible change or a layout; timers, input and
    // non-widget objects leave the quiet spell running. Returning false lets each event reach its
    // widget unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::Paint:
            case QEvent::UpdateRequest:
            case QEvent::LayoutRequest:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::PolishRequest:
                ++m_count;
                m_since.restart();
                break;
            default:
                break;
        }
        return false;
    }

private:
    QElapsedTimer m_since;
    std::uint64_t m_count = 0;
};

// Made on first use and not deleted anywhere here, so the filter stays installed for the rest of
// the process.
Activity& activity() {
    static auto* watcher = new Activity;  // lives as long as the application
    return *watcher;
}

// One round: up to 10 ms of events, then the deferred deletes, then a 1 ms sleep that gives other
// threads a moment between rounds.
void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Widgets let go with deleteLater() are really gone, as in the running program.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

// Pumps until done() holds or ms have passed, then asks done() once more, so a condition that came
// true during the last round still counts. With ms of zero or less it only checks.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) pump();
    return done();
}

// Types on a widget as the keyboard would.
void typeDigits(QWidget* widget, const QString& digits) {
    // Meant for digit strings: '7' gives Qt::Key_0 + 7, which is Key_7, with the text "7"; each
    // key is sent as a press and then a release.
    for (QChar c : digits) {
        const int key = Qt::Key_0 + c.digitValue();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// A line edit filled as if typed: both its text and the "edited" signal the
// wizard listens to.
void fill(QWidget* root, const char* name, const QString& text) {
    // A missing edit, or one that already holds text, is left alone, so passing the same page
    // again keeps the answers given earlier.
    auto* edit = root->findChild<QLineEdit*>(name);
    if (!edit || !edit->text().isEmpty()) return;
    edit->setText(text);
    // Qt emits textEdited only for user edits, never for setText, so the signal is emitted here by
    // hand.
    emit edit->textEdited(text);
}

// Anything but letters, digits, dots and underscores becomes a dash: "settings.home" stays as it
// is, while a space or a colon turns into '-'.
QString sanitised(const std::string& s) {
    QString out;
    for (QChar c : QString::fromStdString(s))
        out += c.isLetterOrNumber() || c == '.' || c == '_' ? c : QChar('-');
    return out;
}

}  // namespace

// Follows the wizard's own step order for a new shop, so these names, and the targets built from
// them, come in the order the Next button walks.
std::vector<std::string> setupStepNames() {
    std::vector<std::string> out;
    for (Step s : features::setup::stepsOf(features::setup::WizardMode::NewShop))
        out.emplace_back(stepName(s));
    return out;
}

// The screen id, then each parameter as -key-value; strings go in bare, other JSON values as their
// dump, so "sale.bill" with {"id":5} gives "sale.bill-id-5". Object keys come out in nlohmann's
// sorted order, so the same parameters always give the same stem.
QString fileStem(const Target& target) {
    QString stem = sanitised(target.screen);
    for (const auto& [key, value] : target.params.items())
        stem += '-' + sanitised(key) + '-' +
                sanitised(value.is_string() ? value.get<std::string>() : value.dump());
    return stem;
}

// Language code, theme word and scale, joined by underscores, with "_detailed" added in the
// detailed view: Hindi, system theme, scale 1.25, detailed gives "hi_system_x1.25_detailed".
QString lookTag(const Look& look) {
    const char* theme = look.theme == shell::Theme::Dark    ? "dark"
                        : look.theme == shell::Theme::Light ? "light"
                                                            : "system";
    QString tag =
        QString("%1_%2_x%3")
            .arg(QString::fromLatin1(app::text::languageCode(look.language).data()), theme)
            .arg(look.scale);
    if (look.mode == shell::ViewMode::Detailed) tag += "_detailed";
    return tag;
}

ShotProgram::ShotProgram(const Look& look) : m_look(look) {
    // Without its temporary folder there is no place for the books or the preference file, so
    // construction stops with an exception.
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder for the app folder");
    // Created before the window exists, so the first show and the first layouts are counted as
    // activity.
    activity();
    // The same keys the program reads at start, through the same store.
    m_preferences = std::make_unique<PreferencesStore>(m_dir.filePath("preferences.ini"));
    m_preferences->set(app::text::kLanguagePreference,
                       std::string(app::text::languageCode(look.language)));
    shell::writeTheme(*m_preferences, look.theme);
    shell::writeDisplayPrefs(*m_preferences, shell::DisplayPrefs{look.mode, look.scale});

    // The books go in an "app" subfolder next to preferences.ini. m_program is declared after the
    // store and the folder, so it is destroyed before either.
    const std::filesystem::path folder = std::filesystem::path(m_dir.path().toStdString()) / "app";
    std::filesystem::create_directories(folder);
    m_program = std::make_unique<Program>(ProgramSetup{folder, *m_preferences, m_clock});
    m_program->window.resize(1366, 768);
    m_program->start();
    // Made the active window so that key events and setFocus reach its widgets as they would for a
    // user.
    QApplication::setActiveWindow(&m_program->window);
    // Start-up opens the app book off the UI thread; waiting until the lifecycle is idle and a
    // real page (neither "busy" nor none) shows gives reach() a steady starting point. A timeout
    // is not treated as an error here, because reach() reports whatever page it then finds.
    waitFor([&] { return !m_program->lifecycle.busy() && page() != "busy" && !page().isEmpty(); },
            kOpenLimitMs);
}

ShotProgram::~ShotProgram() = default;

// Pages are told apart by the object name of the shell's current widget, such as "picker",
// "pinScreen", "setupWizard" or "frame"; the name is empty when nothing is current.
QString ShotProgram::page() const {
    QWidget* w = m_program->shell->currentWidget();
    return w ? w->objectName() : QString();
}

// Hidden pages may hold widgets with the same object name, so only a visible one is returned, the
// first found.
QWidget* ShotProgram::shown(const char* name) const {
    for (QWidget* w : m_program->window.findChildren<QWidget*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// Dispatches on the form of the target; for "setup:gst" the six characters of the prefix are
// dropped and "gst" is passed on.
QString ShotProgram::reach(const Target& target) {
    if (target.screen == "picker") return toPicker();
    if (target.screen == "pin") return toPin();
    if (target.screen.starts_with("setup:")) return toSetup(target.screen.substr(6));
    return toScreen(target);
}

// Leaves each page by its own way out: the wizard by its back-to-shops button, an unlocked PIN
// screen by its other-shop button, and anything else, a locked PIN screen included, by leaving the
// open book through the lifecycle.
QString ShotProgram::toPicker() {
    auto& life = m_program->lifecycle;
    const QString now = page();
    if (now == "picker") return {};
    if (now == "setupWizard") {
        if (auto* close = qobject_cast<QAbstractButton*>(shown("backToShops"))) close->click();
    } else if (now == "pinScreen" && !life.locked()) {
        if (auto* other = qobject_cast<QAbstractButton*>(shown("otherShop"))) other->click();
    } else {
        // The shell is held through a QPointer, so a callback that arrives after the shell is gone
        // does nothing.
        life.leave([shell = QPointer<shell::AppShell>(m_program->shell)](std::exception_ptr) {
            if (shell) shell->refreshPhase();
        });
    }
    // Success needs both an idle lifecycle and the picker on show; otherwise the error names the
    // page that is actually showing.
    if (!waitFor([&] { return !life.busy() && page() == "picker"; }, kOpenLimitMs))
        return "the company picker did not come back (showing " + page() + ")";
    return {};
}

// An unlocked PIN screen is already the goal; a locked one, or any other page, goes back to the
// picker and opens the practice shop from its card.
QString ShotProgram::toPin() {
    if (page() == "pinScreen" && !m_program->lifecycle.locked()) return {};
    if (QString error = toPicker(); !error.isEmpty()) return error;
    auto* practice = qobject_cast<QAbstractButton*>(
        m_program->shell->currentWidget()->findChild<QWidget*>("practiceCard"));
    if (!practice) return "the picker offers no practice shop";
    practice->click();
    if (!waitFor([&] { return !m_program->lifecycle.busy() && page() == "pinScreen"; },
                 kOpenLimitMs))
        return "the practice shop did not open (showing " + page() + ")";
    return {};
}

// Checks the step name first, listing every valid "setup:" target when it is unknown. Then it
// opens the wizard from the picker if needed and clicks Next or Back until the wizard's position
// equals the wanted one.
QString ShotProgram::toSetup(const std::string& step) {
    const auto steps = features::setup::stepsOf(features::setup::WizardMode::NewShop);
    const auto wanted =
        std::find_if(steps.begin(), steps.end(), [&](Step s) { return step == stepName(s); });
    if (wanted == steps.end()) {
        QString known;
        for (const auto& name : setupStepNames()) known += " setup:" + QString::fromStdString(name);
        return "no wizard step " + QString::fromStdString(step) + "; there are" + known;
    }
    if (page() != "setupWizard") {
        if (QString error = toPicker(); !error.isEmpty()) return error;
        auto* setup = qobject_cast<QAbstractButton*>(
            m_program->shell->currentWidget()->findChild<QWidget*>("setupCard"));
        if (!setup) return "the picker offers no shop setup";
        setup->click();
        if (!waitFor([&] { return page() == "setupWizard"; }, 5000))
            return "the wizard did not open";
    }
    auto* wizard = qobject_cast<features::setup::SetupWizard*>(m_program->shell->currentWidget());
    if (!wizard) return "the wizard is not on show";
    // Recomputed on each round, because every click changes the wizard's step; the position is an
    // index into the new-shop step list.
    const auto index = [&] {
        return std::find(steps.begin(), steps.end(), wizard->step()) - steps.begin();
    };
    const auto target = wanted - steps.begin();
    // Forward with answers a shop would give; never past the summary, which would make the shop.
    while (index() != target) {
        // Kept so that the wait below can tell when the click has taken effect.
        const auto before = wizard->step();
        auto* next = wizard->findChild<QAbstractButton*>("next");
        auto* back = wizard->findChild<QAbstractButton*>("back");
        // Each page is named after its step: "stepGst".
        const QString pageName = QString::fromLatin1(stepName(before));
        QWidget* current =
            wizard->findChild<QWidget*>("step" + pageName.left(1).toUpper() + pageName.mid(1));
        if (!next || !back || !current) return "the wizard is missing its page or buttons";
        // Ahead of the target: going back needs no answers.
        if (index() > target) {
            back->click();
        } else {
            // Only blank fields are filled, so returning to a step keeps what was entered before;
            // Language needs no answer before Next.
            switch (before) {
                case Step::Language:
                case Step::Summary:
                    break;
                case Step::Shop:
                    fill(current, "shopName", "Sharma General Store");
                    fill(current, "shopNameLocal", QString::fromUtf8("शर्मा जनरल स्टोर"));
                    break;
                case Step::Owner:
                    fill(current, "ownerName", "Sunil Sharma");
                    fill(current, "phone", "98765 43210");
                    break;
                case Step::Pin:
                    // The second matching PIN moves on by itself.
                    if (auto* pad = current->findChild<shell::PinPad*>()) {
                        typeDigits(pad, "1234");
                        typeDigits(pad, "1234");
                    }
                    break;
                case Step::Gst:
                    fill(current, "gstin", "27AAPFA1234C1ZV");
                    break;
                case Step::Type:
                    // The first listed type is chosen by emitting the click signal the wizard
                    // listens to; an empty list is left as it is.
                    if (auto* types = current->findChild<QListWidget*>("typeList");
                        types && types->count() > 0)
                        emit types->itemClicked(types->item(0));
                    break;
            }
            if (before != Step::Pin) next->click();
        }
        // A step that has not changed within 3 s counts as refused; the wizard's problem label,
        // when there is one, says why.
        if (!waitFor([&] { return wizard->step() != before; }, 3000)) {
            const auto* problem = wizard->findChild<QLabel*>("stepProblem");
            return QString("the wizard stayed on setup:%1 %2")
                .arg(QString::fromLatin1(stepName(before)), problem ? problem->text() : QString());
        }
    }
    return {};
}

// An unknown id gives a list of every target reach() accepts. A known one needs the signed-in
// frame: from the PIN screen the practice owner's PIN is typed, and the navigator is then sent to
// the entry unless it already shows it.
QString ShotProgram::toScreen(const Target& target) {
    const shell::ScreenInfo* info = m_program->registry.find(target.screen);
    if (!info) {
        QString known = "picker pin";
        for (const auto& name : setupStepNames()) known += " setup:" + QString::fromStdString(name);
        for (const auto& [id, screen] : m_program->registry.all())
            known += ' ' + QString::fromStdString(id);
        return "no screen " + QString::fromStdString(target.screen) + "; there are: " + known;
    }
    if (page() != "frame") {
        if (QString error = toPin(); !error.isEmpty()) return error;
        auto* pad = m_program->shell->currentWidget()->findChild<shell::PinPad*>();
        if (!pad) return "the PIN screen has no pad";
        typeDigits(pad, QString::fromLatin1(app::books::kPracticeOwnerPin));
        if (!waitFor([&] { return !m_program->lifecycle.busy() && page() == "frame"; },
                     kOpenLimitMs))
            return "the owner's PIN did not sign in (showing " + page() + ")";
    }
    auto& nav = m_program->shell->navigator();
    const shell::NavEntry entry{target.screen, target.params};
    if (nav.current() == entry) return {};
    if (entry.route == "home" && entry.params.empty())
        nav.reset();
    else
        nav.go(entry);
    // The navigator may decline the entry; the hint given depends on whether the screen is limited
    // to the detailed view.
    if (!(nav.current() == entry))
        return "the shell would not open " + QString::fromStdString(target.screen) +
               (info->detailedOnly == shell::DetailedOnly::Yes
                    ? " (detailed view only: add --mode detailed)"
                    : " (not allowed for the owner?)");
    return {};
}

// Ordered along the path reach() takes: the picker, the wizard steps, the PIN screen, then home
// first and the other screens in the registry's order, so successive targets need few page
// changes.
std::vector<Target> ShotProgram::allTargets() const {
    std::vector<Target> out{{"picker", {}}};
    for (const auto& step : setupStepNames())
        out.push_back({"setup:" + step, nlohmann::json::object()});
    out.push_back({"pin", nlohmann::json::object()});
    const bool detailed = m_look.mode == shell::ViewMode::Detailed;
    const auto& screens = m_program->registry.all();
    std::vector<std::string> ids;
    if (screens.count("home")) ids.push_back("home");
    for (const auto& [id, info] : screens)
        if (id != "home") ids.push_back(id);
    for (const auto& id : ids) {
        const shell::ScreenInfo& info = screens.at(id);
        // A detailed-only screen cannot be opened in the simple view, so it is left out there.
        if (info.detailedOnly == shell::DetailedOnly::Yes && !detailed) continue;
        out.push_back({id, nlohmann::json::object()});
        // A screen without Go-to entries gives only its target without parameters. Entries without
        // parameters would repeat that target and are skipped, and detailed-only entries count
        // only in the detailed view.
        if (!info.goToEntries) continue;
        for (const auto& e : info.goToEntries())
            if (!e.params.empty() && (detailed || e.detailedOnly == shell::DetailedOnly::No))
                out.push_back({id, e.params});
    }
    return out;
}

// Repeats rounds until one sees no counted widget change. Each round waits for the open shop's
// book and the app book to answer a no-op, then pumps until widgets have been quiet for kQuietMs
// and the lifecycle is idle. Every wait draws on one 15 s budget, measured from entry.
void ShotProgram::settle() {
    QElapsedTimer total;
    total.start();
    // A null book (none open) is skipped. Its wait uses what is left of the shared budget, clamped
    // at zero.
    const auto barrier = [&](const std::shared_ptr<app::db::Book>& book) {
        if (!book) return;
        // The worker is serial: its answer comes after every answer asked before it.
        auto answered = std::make_shared<bool>(false);
        shell::onBook<int>(
            book, m_program->shell, [](app::db::Session&) { return 0; },
            [answered](std::future<int>&) { *answered = true; });
        waitFor([&] { return *answered; }, std::max<int>(0, kSettleLimitMs - int(total.elapsed())));
    };
    for (;;) {
        const auto before = activity().count();
        std::shared_ptr<app::db::Book> current;
        // Any exception from current.get() leaves current null, so its barrier below does nothing.
        try {
            current = m_program->current.get();
        } catch (...) {
            // No shop open: only the app book answers.
        }
        barrier(current);
        barrier(m_program->lifecycle.appBook());
        while ((activity().quietFor() < kQuietMs || m_program->lifecycle.busy()) &&
               total.elapsed() < kSettleLimitMs)
            pump();
        // A round that saw a widget change may have asked the books for more, so the loop goes
        // again; a quiet round, or a spent budget, ends it.
        if (activity().count() == before || total.elapsed() >= kSettleLimitMs) return;
    }
}

// Resizes first so that settling includes the new layout; focus is given afterwards and settled
// again so the focus ring is painted. An unknown focus name is reported through error, when given,
// and the picture is still taken.
QImage ShotProgram::grab(QSize size, const QString& focus, QString* error) {
    auto& window = m_program->window;
    window.resize(size);
    settle();
    if (!focus.isEmpty()) {
        QWidget* target = shown(focus.toUtf8().constData());
        if (!target) {
            if (error) *error = "no widget named " + focus + " on show";
        } else {
            target->setFocus(Qt::TabFocusReason);
            settle();
        }
    }
    return window.grab().toImage();
}

}  // namespace host::shots
