/*
 * Holds every page of the main window in one stacked widget: a failure label, a busy label, the
 * company picker, the PIN page, a setup wizard page made on demand, and the working frame.
 * showPhase is the single place that picks the page from the lifecycle's phase, and it is called
 * after each lifecycle step started through run, after a sign-in, after a language change and from
 * the lock buttons. Inside the frame, each navigation passes the allowed() guard and then reaches
 * showScreen, which builds the current route's screen from the registry into the content stack.
 * The PIN page and the frame are rebuilt when the language they were built in is no longer
 * current. Display preferences live in m_prefs, are written to the preference store and are
 * mirrored to the app book.
 */
#include "shell/app_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/backup/backup.h"
#include "app/sale/drafts.h"
#include "app/text/error_message.h"
#include "app/text/time_text.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/goto_palette.h"
#include "shell/held_bills_bar.h"
#include "shell/help_panel.h"
#include "shell/icons.h"
#include "shell/labels.h"
#include "shell/language_choice.h"
#include "shell/pin_pad.h"
#include "shell/theme.h"

namespace shell {

// Turns a captured exception into the user's words in the current language; every failure the
// shell shows goes through here.
QString UiContext::errorText(const std::exception_ptr& e) const {
    return QString::fromStdString(app::text::errorMessage(e, language.get(), language.texts()));
}

namespace {

// The rail's buttons, top to bottom, each with its text key; buildFrame puts a stretch before
// Settings, so Settings sits at the foot of the rail.
const std::pair<Area, const char*> kRailAreas[] = {
    {Area::Home, "areaHome"},       {Area::Sale, "areaSale"},    {Area::Purchase, "areaPurchase"},
    {Area::Money, "areaMoney"},     {Area::Stock, "areaStock"},  {Area::Parties, "areaParties"},
    {Area::Reports, "areaReports"}, {Area::Settings, "areaSettings"},
};

// The card's icon, drawn at the current icon size in the card's state, so a
// new theme or text scale reaches it like the words beside it.
class CardIcon : public QWidget {
public:
    // Transparent to the mouse, so a click on the icon reaches the card below it.
    explicit CardIcon(QAbstractButton* card) : QWidget(card), m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return iconSize(); }

protected:
    void changeEvent(QEvent* event) override {
        // A new font or style can change the icon size, so the layout is asked to measure again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        // The icon is read from the card on every paint, so the card's setIcon, its enabled state
        // and its checked state show here without a copy being kept.
        QPainter painter(this);
        m_card->icon().paint(&painter, rect(), Qt::AlignCenter, m_card->isEnabled() ? QIcon::Normal : QIcon::Disabled,
                             m_card->isChecked() ? QIcon::On : QIcon::Off);
    }

private:
    QAbstractButton* m_card;
};

}  // namespace

// The button's own text keeps both lines, but paintEvent clears it before drawing; the lines on
// screen are the two labels laid over the frame.
CardButton::CardButton(const QString& title, const QString& body, QWidget* parent, std::string_view iconName)
    : KeyButton(parent) {
    setText(body.isEmpty() ? title : title + "\n" + body);
    setButtonKind(this, ButtonKind::Card);
    auto* row = new QHBoxLayout(this);
    spaceLayout(row, 4, 3, 3);
    // With no icon name no CardIcon is made, and minimumSizeHint counts an icon only when m_icon
    // is set.
    if (!iconName.empty()) {
        setIcon(shell::icon(iconName, ButtonKind::Card));
        m_icon = new CardIcon(this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
    }
    auto* lines = new QVBoxLayout;
    row->addLayout(lines, 1);
    spaceLayout(lines, 0, 0, 1);
    m_title = heading(title, this, TextRole::Heading, "cardTitle");
    // The labels let clicks through, so the whole card is one click target.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(m_title);
    m_body = plainLabel(body, this, "cardBody");
    setTone(m_body, Tone::Muted);
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_body->setVisible(!body.isEmpty());
    lines->addWidget(m_body);
    // A fixed height that follows the width: the wrapped labels decide how tall the card is at
    // each width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Keeps the button text, both labels and the body's visibility in step, as the constructor sets
// them; a new text can change the height, hence updateGeometry.
void CardButton::setLines(const QString& title, const QString& body) {
    setText(body.isEmpty() ? title : title + "\n" + body);
    m_title->setText(title);
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    updateGeometry();
}

// Both hints come from the layout, so they count the margins, the icon and the wrapped labels.
QSize CardButton::sizeHint() const { return layout()->totalSizeHint(); }
// Worked: with margins of 12 each side, an icon 24 wide with spacing 6, and a widest word of 80,
// the width is 12 + 12 + 30 + 80 + space(1), and the height is whatever the layout needs at that
// width.
QSize CardButton::minimumSizeHint() const {
    // As narrow as the longest word: the lines wrap, so a row of cards gives
    // way on a small window or a big text scale instead of holding it open.
    int words = 0;
    for (const QLabel* l : findChildren<QLabel*>()) {
        const QFontMetrics metrics(l->font());
        // Built once; it splits on any run of whitespace, including the newline between title and
        // body, and drops empty parts.
        static const QRegularExpression spaces("\\s+");
        for (const QString& word : l->text().split(spaces, Qt::SkipEmptyParts))
            words = std::max(words, metrics.horizontalAdvance(word));
    }
    const QMargins m = layout()->contentsMargins();
    // std::max keeps a negative layout spacing from shrinking the width.
    const int icon = m_icon ? m_icon->sizeHint().width() + std::max(0, layout()->spacing()) : 0;
    const int width = m.left() + m.right() + icon + words + space(1);
    return {width, heightForWidth(width)};
}
int CardButton::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void CardButton::paintEvent(QPaintEvent*) {
    // The frame, the state and the focus ring; the lines are the labels'.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so that the style draws only the frame; the labels and CardIcon
    // draw over it, and leaving them in would show every line twice.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
}

// Return and Enter both click the focused button; every other key is handled as QPushButton
// handles it.
void KeyButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// The pages are built before the guard, the listeners and the keys are registered, because those
// read m_frame, m_content and the header widgets. Each registration returns an unregister
// function, kept in m_unregister.
AppShell::AppShell(UiContext ui, app::books::Lifecycle& lifecycle, const ScreenRegistry& registry,
                   app::Preferences& preferences, QWidget* parent)
    : QStackedWidget(parent),
      m_ui(ui),
      m_life(lifecycle),
      m_registry(registry),
      m_preferences(preferences),
      m_prefs(readDisplayPrefs(preferences)) {
    setObjectName("appShell");
    m_failure = plainLabel("", this, "failure");
    m_failure->setAlignment(Qt::AlignCenter);
    addWidget(m_failure);
    // Opening a shop, or finishing the backup while the window closes.
    m_busy = plainLabel("", this, "busy");
    m_busy->setAlignment(Qt::AlignCenter);
    addWidget(m_busy);
    buildPicker();
    buildPin();
    buildFrame();
    // Every navigation is answered at once with allowed().
    m_unregister.push_back(m_nav.addGuard([this](const NavEntry& target, Navigator::Answer answer) {
        answer(allowed(target));
    }));
    m_unregister.push_back(m_nav.listen([this] { showScreen(); }));
    m_unregister.push_back(m_ui.language.listen([this](app::text::Language) { relanguage(); }));
    registerKeys();
    applyLook(readTheme(m_preferences), m_prefs.scale);
}

// Takes the shell off the navigator, the language and the keys before the members their lambdas
// capture are destroyed.
AppShell::~AppShell() {
    for (auto& f : m_unregister) f();
}

// After boot, when there is an app book but the preference store holds no display preferences, the
// copy mirrored in the app book is read off this thread, applied, written back to the store, and
// only then is the phase shown.
void AppShell::start() {
    m_life.boot([this](std::exception_ptr) {
        if (!m_life.appBook() || m_preferences.get("tarlo.prefs")) return showPhase();
        // Display preferences survive a lost preference store through the app book.
        onBook<nlohmann::json>(
            m_life.appBook(), this,
            [](app::db::Session& s) { return app::books::readAppSetting(s, "prefs", nullptr); },
            [this](std::future<nlohmann::json>& result) {
                try {
                    const auto mirrored = result.get();
                    if (!mirrored.is_null()) {
                        m_prefs = prefsFromJson(mirrored);
                        applyLook(currentTheme(), m_prefs.scale);
                        writeDisplayPrefs(m_preferences, m_prefs);
                    }
                } catch (...) {
                    // The defaults serve; the choice is saved again on the next change.
                }
                showPhase();
            });
    });
    showPhase();  // "Opening…" while the books open off this thread
}

// The step gets a completion that reports any error in a message box and then shows the new phase.
// The QPointer drops the completion when the shell is already gone.
void AppShell::run(const std::function<void(app::books::Lifecycle::Done)>& step) {
    if (m_life.busy()) return;  // one step at a time: a second click waits for the first
    QPointer<AppShell> self(this);
    step([self](std::exception_ptr error) {
        if (!self) return;
        if (error) tell(self, QStringLiteral("Tarlo"), self->m_ui.errorText(error));
        self->showPhase();
    });
    showPhase();
}

// Only a failure in the current screen or in a widget inside it replaces that screen; failures
// anywhere else are left alone here.
void AppShell::handlerFailed(QObject* receiver, std::exception_ptr error) {
    QWidget* screen = m_content ? m_content->currentWidget() : nullptr;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!screen || !widget || (widget != screen && !screen->isAncestorOf(widget))) return;
    // Not while the failing event is still being delivered to it.
    QPointer<QWidget> failed(screen);
    // The checks are repeated on the zero timer, because navigation may have replaced the screen
    // before it fires.
    QTimer::singleShot(0, this, [this, failed, error] {
        if (!failed || m_content->currentWidget() != failed) return;
        m_content->removeWidget(failed);
        failed->hide();
        failed->deleteLater();
        // The error text takes the failed screen's place in the content stack and takes focus, so
        // the frame and its keys stay usable.
        QWidget* words = plainLabel(m_ui.errorText(error), m_content);
        m_content->addWidget(words);
        m_content->setCurrentWidget(words);
        words->setFocus();
    });
}

// Once m_closing is set, showPhase returns at once, so no later lifecycle callback can take the
// busy page off while the window closes.
void AppShell::showClosing() {
    m_closing = true;
    m_busy->setText(m_ui.text("shell", "closingBackup"));
    setCurrentWidget(m_busy);
}

void AppShell::showPhase() {
    if (m_closing) return;
    using app::books::Phase;
    if (m_setupPage) {
        // A wizard is made afresh for each setup; the old one may be what called us.
        removeWidget(m_setupPage);
        m_setupPage->deleteLater();
        m_setupPage = nullptr;
    }
    // Rebuilding first means the PIN page or frame about to be shown is in the current language.
    rebuildForLanguage();
    // While busy, only opening and picking show the busy page; other phases show their own page.
    if (m_life.busy() && (m_life.phase() == Phase::Boot || m_life.phase() == Phase::Pick)) {
        m_busy->setText(m_ui.text("shell", "opening"));
        setCurrentWidget(m_busy);
        return;
    }
    switch (m_life.phase()) {
        case Phase::Boot:
        // Boot reached while nothing is busy is shown like Failed, with the lifecycle's error
        // text.
        case Phase::Failed:
            m_failure->setText(m_ui.errorText(m_life.error()));
            setCurrentWidget(m_failure);
            break;
        case Phase::Setup:
            // With no setup wizard, setup is cancelled and the picker is shown instead.
            if (m_setupWizard) {
                m_setupPage = m_setupWizard(SetupHost{m_ui, m_life, [this] { showPhase(); }}, this);
                addWidget(m_setupPage);
                setCurrentWidget(m_setupPage);
                break;
            }
            m_life.cancelSetup();
            [[fallthrough]];
        case Phase::Pick:
            // Rebuilt on every visit, so the list of companies and their last opened times are
            // current; focus goes to the first card for the keyboard.
            buildPicker();
            setCurrentWidget(m_picker);
            if (auto* first = m_picker->findChild<CardButton*>()) first->setFocus();
            break;
        case Phase::Pin:
        case Phase::Ready:
            // A locked session shows the PIN page as well, with the locked title and without the
            // button that leaves for another shop.
            if (m_life.phase() == Phase::Pin || m_life.locked()) {
                const bool locked = m_life.locked();
                m_pinTitle->setText(m_ui.text("shell", locked ? "lockedTitle" : "pinTitle"));
                m_pinShop->setText(m_life.company() ? QString::fromStdString(m_life.company()->name) : QString());
                m_otherShop->setVisible(!locked);
                const bool practice = m_life.company() && m_life.company()->practice;
                m_pinPractice->setVisible(practice);
                m_pinPractice->setText(m_ui.text("shell", "practicePins",
                                                 {{"owner", std::string(app::books::kPracticeOwnerPin)},
                                                  {"staff", std::string(app::books::kPracticeStaffPin)}}));
                // The pad is emptied so that no digits remain from an earlier entry.
                m_pad->clear();
                setCurrentWidget(m_pinPage);
                m_pad->setFocus();
            } else {
                m_banner->setVisible(m_life.company() && m_life.company()->practice);
                setCurrentWidget(m_frame);
                // No user counts as id 0, as in showScreen, so the comparison below matches for
                // the same state.
                const std::int64_t userId = m_life.user() ? m_life.user()->id : 0;
                // There are three cases. A screen this user may not open resets the way back. The
                // same entry, still shown for the same user, only takes focus again. Anything else
                // builds the screen afresh.
                if (!allowed(m_nav.current()))
                    m_nav.reset();  // someone else unlocked, without the right to this screen
                else if (m_shown == m_nav.current() && m_shownFor == userId && m_content->count() > 0)
                    m_content->currentWidget()->setFocus();
                else
                    showScreen();
                // Later calls return at once, so preloading is scheduled only once for the shell.
                schedulePreload();
            }
            break;
    }
}

// deleteLater and not delete: the old picker may still be delivering the click that led here.
void AppShell::buildPicker() {
    if (m_picker) {
        removeWidget(m_picker);
        m_picker->deleteLater();
    }
    m_picker = new QWidget(this);
    m_picker->setObjectName("picker");
    auto* outer = new QVBoxLayout(m_picker);
    spaceLayout(outer, 12, 8, 3);
    outer->addWidget(heading(m_ui.text("shell", "pickTitle"), m_picker, shell::TextRole::Title));
    outer->addWidget(plainLabel(m_ui.text("shell", "pickBody"), m_picker));
    for (const auto& c : m_life.companies()) {
        QString when;
        // A company that has never been opened gets no second line, so its card shows the name
        // alone.
        if (c.lastOpenedAt) {
            when = m_ui.text("shell", "openedWhen",
                             {{"when", app::text::whenText(m_ui.language.get(), *c.lastOpenedAt)}});
        }
        auto* card = new CardButton(QString::fromStdString(c.name), when, m_picker, "home");
        card->setObjectName(QString("company-%1").arg(c.id));
        // The company is captured by value, so the card opens that company even after the list is
        // rebuilt.
        connect(card, &QPushButton::clicked, this,
                [this, c] { run([&](auto done) { m_life.openCompany(c, std::move(done)); }); });
        outer->addWidget(card);
    }
    auto* practice =
        new CardButton(m_ui.text("shell", "practiceTitle"), m_ui.text("shell", "practiceBody"), m_picker, "stock");
    practice->setObjectName("practiceCard");
    connect(practice, &QPushButton::clicked, this,
            [this] { run([&](auto done) { m_life.openPractice(app::books::Reset::No, std::move(done)); }); });
    outer->addWidget(practice);
    if (m_setupWizard) {
        auto* setup = new CardButton(m_ui.text("settings", "setupCardTitle"), m_ui.text("settings", "setupCardBody"),
                                     m_picker, "settings");
        setup->setObjectName("setupCard");
        connect(setup, &QPushButton::clicked, this, [this] {
            // Starting setup has nothing to wait for, so done is called at once, and its
            // completion shows the Setup phase.
            run([&](auto done) {
                m_life.startSetup();
                done(nullptr);
            });
        });
        outer->addWidget(setup);
    }
    outer->addStretch();
    addWidget(m_picker);
}

// The PIN page and the frame keep the texts they were built with; each is rebuilt only when the
// current language differs from the one it recorded.
void AppShell::rebuildForLanguage() {
    const auto language = m_ui.language.get();
    if (m_pinLanguage != language) {
        removeWidget(m_pinPage);
        m_pinPage->deleteLater();
        buildPin();
    }
    // Only ever because the user chose another language: the frame keeps its
    // way back and shows the same screen afresh.
    if (m_frameLanguage != language) {
        removeWidget(m_frame);
        m_frame->deleteLater();
        buildFrame();
    }
}

void AppShell::relanguage() {
    // The wizard changes the language as it goes, and stays as it is.
    const QWidget* shown = currentWidget();
    // Only the shell's own pages are redone here; the busy and failure pages get their text the
    // next time a phase is shown.
    if (shown == m_frame || shown == m_pinPage || shown == m_picker) showPhase();
}

// Records the language it is built in, which rebuildForLanguage compares against. The title, shop
// name and practice PINs, which depend on the lock state and the company, are filled in by
// showPhase.
void AppShell::buildPin() {
    m_pinLanguage = m_ui.language.get();
    m_pinPage = new QWidget(this);
    m_pinPage->setObjectName("pinScreen");
    auto* layout = new QVBoxLayout(m_pinPage);
    layout->addStretch();
    m_pinShop = heading("", m_pinPage, TextRole::Heading, "pinShop");
    m_pinShop->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pinShop);
    m_pinTitle = heading(m_ui.text("shell", "pinTitle"), m_pinPage, shell::TextRole::Title);
    m_pinTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pinTitle);
    auto* hint = plainLabel(m_ui.text("shell", "pinHint"), m_pinPage);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    m_pinPractice = plainLabel("", m_pinPage, "practicePins");
    m_pinPractice->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pinPractice);
    m_pad = new PinPad(m_ui.text("shell", "erase"), m_ui.text("shell", "clear"), m_pinPage);
    layout->addWidget(m_pad, 0, Qt::AlignHCenter);
    m_otherShop = new QPushButton(m_ui.text("shell", "otherShop"), m_pinPage);
    m_otherShop->setObjectName("otherShop");
    connect(m_otherShop, &QPushButton::clicked, this,
            [this] { run([&](auto done) { m_life.leave(std::move(done)); }); });
    layout->addWidget(m_otherShop, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_pad, &PinPad::submitted, this, &AppShell::enterPin);
    addWidget(m_pinPage);
}

void AppShell::enterPin(const QString& pin) {
    // A PIN entered while a step is under way is dropped.
    if (m_life.busy()) return;
    // PINs are hashed for every user on the book's worker; the pad waits, the window does not.
    m_pad->setEnabled(false);
    QPointer<AppShell> self(this);
    QPointer<PinPad> pad(m_pad);
    // Read before the call, because entering the PIN can change the locked state.
    const bool unlocking = m_life.locked();
    // The QPointers let the answer arrive after the shell or the pad is gone; a missing pad is
    // simply not re-enabled.
    m_life.enterPin(pin.toStdString(), [self, pad, unlocking](std::exception_ptr error, bool signedIn) {
        if (!self) return;
        if (pad) pad->setEnabled(true);
        self->signedIn(error, signedIn, unlocking);
    });
}

void AppShell::signedIn(std::exception_ptr error, bool ok, bool unlocking) {
    if (error || !ok) {
        // A refusal for a pad no longer on screen is dropped, since the user has moved on.
        if (!m_pad->isVisible()) return;
        m_pad->setFocus();
        // The error is rethrown only to learn its type. No error means a wrong PIN. A pinWait
        // error makes the user wait for its count in seconds, or 30 when no count is given.
        // Anything else shows its own words.
        try {
            if (error) std::rethrow_exception(error);
            m_pad->refuse(m_ui.text("errors", "wrongPin"));
        } catch (const app::AppError& e) {
            if (e.key() != "pinWait") return m_pad->refuse(m_ui.errorText(error));
            const auto count = e.args().find("count");
            const auto* seconds = count == e.args().end() ? nullptr : std::get_if<std::int64_t>(&count->second);
            // The pad gets the wait and a way to word any number of seconds left in the current
            // language.
            m_pad->refuseFor(seconds ? int(*seconds) : 30, [this](int left) {
                return m_ui.text("errors", "pinWait", {{"count", std::int64_t(left)}});
            });
        } catch (...) {
            m_pad->refuse(m_ui.errorText(error));
        }
        return;
    }
    // Unlocking keeps the way back; a new sign-in starts at Home.
    if (!unlocking) {
        m_shown.reset();
        m_nav.reset();
    }
    // A user who may not use the detailed view is put back to the simple view, and that is saved,
    // before the phase is shown.
    if (m_life.user() && !app::users::mayUseDetailed(*m_life.user()) && m_prefs.mode == ViewMode::Detailed) {
        m_prefs.mode = ViewMode::Simple;
        savePrefs();
    }
    showPhase();
    // Only a fresh sign-in offers a half-made bill; an unlock returns to where the user was.
    if (!unlocking) offerBillToResume();
}

// A bill left half-made (the window closed, the power went) is where the
// counter starts again; the bill screen itself asks whether to continue it.
// A failure here only means the usual Home.
void AppShell::offerBillToResume() {
    const NavEntry bill{"sale.bill", nlohmann::json::object()};
    if (!allowed(bill)) return;
    onCurrentBook<bool>(
        m_ui.current, this,
        [](app::db::Session& s) { return app::sale::findBillToResume(s).has_value(); },
        [this, bill](std::future<bool>& found) {
            try {
                // Goes to the bill only if the user is still on Home in the frame when the answer
                // arrives, so a screen opened in the meantime is not replaced.
                if (found.get() && m_nav.current().route == "home" && currentWidget() == m_frame) m_nav.go(bill);
            } catch (...) {
            }
        });
}

// Clearing m_shown makes the next showPhase build the current screen afresh in this new frame.
void AppShell::buildFrame() {
    m_frameLanguage = m_ui.language.get();
    m_rail.clear();
    m_shown.reset();
    m_frame = new QWidget(this);
    m_frame->setObjectName("frame");
    auto* columns = new QHBoxLayout(m_frame);
    columns->setContentsMargins(0, 0, 0, 0);

    auto* rail = new QWidget(m_frame);
    m_railBox = rail;
    rail->setObjectName("rail");
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->addWidget(heading("Tarlo", rail, shell::TextRole::Heading));
    for (const auto& [area, key] : kRailAreas) {
        if (area == Area::Settings) railLayout->addStretch();
        auto* b = new QPushButton(m_ui.text("shell", key), rail);
        b->setObjectName(QString("rail-") + QString::fromLatin1(areaCode(area).data()));
        b->setCheckable(true);
        setButtonKind(b, ButtonKind::Rail);
        b->setIcon(icon(areaCode(area), ButtonKind::Rail));
        const Area a = area;
        // A click on an area the user may open goes to its start screen through the rail's own
        // navigation.
        connect(b, &QPushButton::clicked, this, [this, a] {
            const NavEntry start{std::string(startScreen(a))};
            if (allowed(start)) return m_nav.goFromRail(a);
            // An area this user may not open says why, and offers the lock
            // screen, where the owner's PIN opens it.
            syncRail();
            if (confirm(this, m_ui.text("errors", "ownerPinNeededTitle"), m_ui.text("errors", "ownerPinNeeded"),
                        m_ui.text("shell", "lock"), m_ui.text("common", "cancel"), "ownerOnlyArea")) {
                m_life.lock();
                showPhase();
            }
        });
        m_rail.emplace_back(area, b);
        railLayout->addWidget(b);
    }
    columns->addWidget(rail);

    auto* main = new QVBoxLayout;
    // One shape on every screen: Back and the screen's title above, the
    // header's controls below, flowing onto more rows rather than holding a
    // narrow window open.
    auto* headerBox = new QWidget(m_frame);
    headerBox->setObjectName("header");
    // An ignored horizontal policy keeps the header from setting the frame's minimum width; its
    // flow layouts wrap instead.
    headerBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* headerRows = new QVBoxLayout(headerBox);
    spaceLayout(headerRows, 2, 1, 1);
    auto* header = new QHBoxLayout;
    headerRows->addLayout(header);
    m_back = new QPushButton(m_ui.text("shell", "back") + "  Esc", m_frame);
    m_back->setObjectName("back");
    m_back->setIcon(icon("back"));
    connect(m_back, &QPushButton::clicked, this, [this] { m_nav.back(); });
    header->addWidget(m_back);
    m_title = heading("", m_frame, shell::TextRole::Title, "screenTitle");
    header->addWidget(m_title, 1);
    // addHeaderControls creates m_tools, which the buttons below are added to, so it must come
    // first.
    addHeaderControls(headerRows);
    auto* smaller = new QPushButton(m_ui.text("shell", "smallerText") + "  Ctrl -", m_frame);
    auto* bigger = new QPushButton(m_ui.text("shell", "biggerText") + "  Ctrl +", m_frame);
    smaller->setObjectName("smallerText");
    bigger->setObjectName("biggerText");
    auto* lock = new QPushButton(m_ui.text("shell", "lock"), m_frame);
    lock->setObjectName("lock");
    lock->setIcon(icon("lock"));
    smaller->setIcon(icon("smallerText"));
    bigger->setIcon(icon("biggerText"));
    lock->setToolTip(m_ui.text("shell", "lockHint"));
    connect(smaller, &QPushButton::clicked, this, [this] { changeScale(-1); });
    connect(bigger, &QPushButton::clicked, this, [this] { changeScale(+1); });
    // showPhase finds the session locked and shows the PIN page.
    connect(lock, &QPushButton::clicked, this, [this] { m_life.lock(); showPhase(); });
    m_tools->layout()->addWidget(smaller);
    m_tools->layout()->addWidget(bigger);
    m_tools->layout()->addWidget(lock);
    auto* help = new QPushButton(m_ui.text("shell", "help") + "  F1", m_frame);
    help->setObjectName("help");
    help->setIcon(icon("help"));
    connect(help, &QPushButton::clicked, this, [this] { openHelp(); });
    m_tools->layout()->addWidget(help);
    main->addWidget(headerBox);

    m_banner = new QWidget(m_frame);
    m_banner->setObjectName("practiceBanner");
    // One row where it fits; on a narrow window the words take the width and
    // the buttons go below them.
    auto* bannerFlow = new FlowLayout(m_banner);
    spaceLayout(bannerFlow, 3, 2, 2);
    bannerFlow->addWidget(plainLabel(m_ui.text("shell", "practiceBanner"), m_banner));
    auto* fresh = new QPushButton(m_ui.text("shell", "startFresh"), m_banner);
    auto* leave = new QPushButton(m_ui.text("shell", "leavePractice"), m_banner);
    connect(fresh, &QPushButton::clicked, this, [this] {
        if (confirm(this, m_ui.text("shell", "startFresh"), m_ui.text("shell", "startFreshAsk"),
                    m_ui.text("shell", "startFresh"), m_ui.text("common", "cancel"), "startFreshAsk"))
            run([&](auto done) { m_life.openPractice(app::books::Reset::Yes, std::move(done)); });
    });
    connect(leave, &QPushButton::clicked, this,
            [this] { run([&](auto done) { m_life.leave(std::move(done)); }); });
    bannerFlow->addWidget(fresh);
    bannerFlow->addWidget(leave);
    main->addWidget(m_banner);

    // A screen taller than the room left on a small window at a big text
    // scrolls; it never squeezes the header, banner or footer off the window.
    auto* contentScroll = new QScrollArea(m_frame);
    contentScroll->setObjectName("contentScroll");
    contentScroll->setWidgetResizable(true);
    // The scroll area takes no focus, so Tab moves between the screen's own controls.
    contentScroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QStackedWidget(contentScroll);
    m_content->setObjectName("content");
    contentScroll->setWidget(m_content);
    main->addWidget(contentScroll, 1);

    // The toast shares the shell's key table, so its keys live alongside the shell's own.
    m_undoToast = new UndoToast(m_ui, m_keys, m_frame);
    main->addWidget(m_undoToast);

    auto* footer = new QHBoxLayout;
    m_heldBills = new HeldBillsBar(m_ui, m_frame);
    connect(m_heldBills, &HeldBillsBar::openRequested, this, [this](const NavEntry& target) { m_nav.go(target); });
    m_heldBills->start();
    footer->addWidget(m_heldBills, 1);
    m_backupState = plainLabel(m_ui.text("shell", "noBackup"), m_frame, "backupState");
    m_backupState->setWordWrap(false);  // short; the held bills give way instead
    footer->addWidget(m_backupState);
    main->addLayout(footer);
    columns->addLayout(main, 1);
    addWidget(m_frame);

    // A live query on the current book's last backup time; each dataChanged rewrites the footer's
    // text and tone.
    m_lastBackup = std::make_unique<LiveQuery<std::optional<app::Clock::TimePoint>>>(
        m_ui.current, [](app::db::Session& s) { return app::backup::lastBackupAt(s); });
    connect(m_lastBackup.get(), &LiveQueryBase::dataChanged, this, [this] {
        const auto& at = *m_lastBackup->data();
        if (!at) {
            m_backupState->setText(m_ui.text("shell", "noBackup"));
            setTone(m_backupState, Tone::Bad);
            return;
        }
        const auto when = *at;
        // The day count goes into the text along with the time. For example, days of 0 or 1 show
        // Good and 2 or more show Warning; no backup at all shows Bad.
        const int days = app::text::calendarDaysBetween(when, m_ui.clock.now());
        m_backupState->setText(m_ui.text("shell", "backupDays", {{"count", std::int64_t(days)},
                                                                 {"time", app::text::timeText(m_ui.language.get(), when)}}));
        // Green while yesterday's copy still covers the shop; amber once a whole day's work has none.
        setTone(m_backupState, days <= 1 ? Tone::Good : Tone::Warning);
    });
    m_lastBackup->start();
}

// The button of the current screen's area is checked; a route the registry does not know checks
// none.
void AppShell::syncRail() {
    const ScreenInfo* info = m_registry.find(m_nav.current().route);
    for (auto& [area, button] : m_rail) {
        button->setChecked(info && info->area == area);
        // An area whose first screen is not in this program leads nowhere yet.
        button->setEnabled(m_registry.has(std::string(startScreen(area))));
    }
}

// A route is allowed only when the registry has it with a create function, its detailed-only flag
// fits the current view, and, when it names a permission, the signed-in user's role holds it. With
// no user, no permission-gated screen is allowed.
bool AppShell::allowed(const NavEntry& target) const {
    const ScreenInfo* info = m_registry.find(target.route);
    if (!info || !info->create) return false;
    if (info->detailedOnly == DetailedOnly::Yes && m_prefs.mode != ViewMode::Detailed) return false;
    if (!info->permission.empty()) {
        const auto& user = m_life.user();
        if (!user || !app::users::hasPermission(user->role, info->permission)) return false;
    }
    return true;
}

void AppShell::showScreen() {
    // Nothing is built while another page is shown; showPhase calls this again when the frame
    // appears.
    if (currentWidget() != m_frame) return;
    const NavEntry& entry = m_nav.current();
    const ScreenInfo* info = m_registry.find(entry.route);
    syncRail();
    m_back->setEnabled(m_nav.canGoBack());
    m_heldBills->setCurrent(entry);
    syncHeader();
    // Remembered so that showPhase can tell the same screen for the same user apart, and only give
    // it focus.
    m_shown = entry;
    m_shownFor = m_life.user() ? m_life.user()->id : 0;
    // Old screens are deleted later, since one may still be handling the event that navigated away
    // from it.
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        old->deleteLater();
    }
    QWidget* screen = nullptr;
    if (!info || !info->create) {
        screen = plainLabel(m_ui.text("shell", "screenMissing"), m_content);
        m_title->clear();
    } else {
        const ScreenContext context{m_ui, m_nav, m_registry, m_life.company() ? m_life.company()->name : "",
                                    m_life.user(), m_undoToast, &m_keys};
        try {
            screen = info->create(context, entry);
        } catch (...) {
            // A screen that fails is replaced by the user's words; the frame stays usable.
            screen = plainLabel(m_ui.errorText(std::current_exception()), m_content);
        }
        // A screen may give its own title through a property; otherwise the registry's title key
        // names it.
        const QVariant own = screen ? screen->property(kScreenTitleProperty) : QVariant();
        m_title->setText(own.isValid() ? own.toString() : m_ui.text("shell", info->titleKey));
    }
    // A create that returns null gets the generic error text in its place.
    if (!screen) screen = plainLabel(m_ui.text("errors", "generic"), m_content);
    // A full-screen screen (the counter) has the window to itself: no rail,
    // no display tools (their keys still work), no footer; the title row
    // stays for the way back.
    const bool fullScreen = info && info->fullScreen == FullScreen::Yes;
    m_railBox->setVisible(!fullScreen);
    m_tools->setVisible(!fullScreen);
    m_heldBills->setVisible(!fullScreen);
    m_backupState->setVisible(!fullScreen);
    try {
        m_content->addWidget(screen);
        m_content->setCurrentWidget(screen);
    } catch (...) {
        // Failing while being shown: the same words in its place.
        m_content->removeWidget(screen);
        screen->hide();
        screen->deleteLater();
        screen = plainLabel(m_ui.errorText(std::current_exception()), m_content);
        m_content->addWidget(screen);
        m_content->setCurrentWidget(screen);
    }
    // Focus goes to the new screen, or to the error text that replaced it.
    screen->setFocus();
}

// Also reached from the Ctrl keys while the display tools are hidden on a full-screen screen.
void AppShell::changeScale(int step) {
    m_prefs.scale = stepScale(m_prefs.scale, step);
    applyLook(currentTheme(), m_prefs.scale);
    savePrefs();
}

void AppShell::savePrefs() {
    writeDisplayPrefs(m_preferences, m_prefs);
    if (m_life.appBook()) {
        const auto json = prefsToJson(m_prefs);
        // Mirrored to the app book so the choice survives a new preference store; never blocks.
        m_life.appBook()->run([json, &clock = m_ui.clock](app::db::Session& s) {
            try {
                app::books::writeAppSetting(s, "prefs", json, clock);
            } catch (...) {
            }
        });
    }
}

void AppShell::registerKeys() {
    // Navigation keys act only while the frame is shown, and return false when they did nothing.
    const auto inFrame = [this] { return currentWidget() == m_frame; };
    const auto goTo = [this, inFrame](const char* route, nlohmann::json params = nlohmann::json::object()) {
        return [this, inFrame, route, params] {
            if (!inFrame()) return false;
            m_nav.go({route, params});
            return true;
        };
    };
    // F8 and F11 both open the bill.
    m_unregister.push_back(m_keys.add({"F8", "F11"}, goTo("sale.bill")));
    m_unregister.push_back(m_keys.add({"F9"}, goTo("purchase.entry")));
    m_unregister.push_back(m_keys.add({"F6"}, goTo("money.inout", {{"tab", "in"}})));
    m_unregister.push_back(m_keys.add({"F5"}, goTo("money.inout", {{"tab", "out"}})));
    m_unregister.push_back(m_keys.add({"F4"}, goTo("money.contra")));
    m_unregister.push_back(m_keys.add({"F12"}, goTo("sale.list")));
    // The journal key works only in the detailed view.
    m_unregister.push_back(m_keys.add({"F7"}, [this, inFrame] {
        if (!inFrame() || m_prefs.mode != ViewMode::Detailed) return false;
        m_nav.go({"detailed.journal", nlohmann::json::object()});
        return true;
    }));
    // The scale keys work on every page, the PIN page and the picker included.
    m_unregister.push_back(m_keys.add({"Ctrl+=", "Ctrl++"}, [this] {
        changeScale(+1);
        return true;
    }));
    m_unregister.push_back(m_keys.add({"Ctrl+-"}, [this] {
        changeScale(-1);
        return true;
    }));
    // Esc goes back only in the frame, and only when the navigator has a way back.
    m_unregister.push_back(m_keys.add({"Esc"}, [this, inFrame] { return inFrame() && m_nav.back(); }));
    m_unregister.push_back(m_keys.add({"Ctrl+K", "Alt+G"}, [this] { return openPalette(); }));
    m_unregister.push_back(m_keys.add({"F1"}, [this] { return openHelp(); }));
    // Ctrl+1 up to Ctrl+kKeyed open the held bill at that place in the bar.
    for (int n = 1; n <= HeldBillsBar::kKeyed; ++n)
        m_unregister.push_back(m_keys.add({QString("Ctrl+%1").arg(n)},
                                          [this, inFrame, n] { return inFrame() && m_heldBills->open(n); }));
}

// Creates m_tools as a flow layout holding the go-to button, the view switch, the theme box and
// the language box; buildFrame then adds its own buttons after these.
void AppShell::addHeaderControls(QVBoxLayout* rows) {
    auto* goTo = new QPushButton(m_ui.text("shell", "goTo") + "  Ctrl+K", m_frame);
    goTo->setObjectName("gotoButton");
    goTo->setIcon(icon("goTo"));
    connect(goTo, &QPushButton::clicked, this, [this] { openPalette(); });
    m_tools = new QWidget(m_frame);
    m_tools->setObjectName("displayTools");
    auto* tools = new FlowLayout(m_tools);
    spaceLayout(tools, 0, 2);
    rows->addWidget(m_tools);
    tools->addWidget(goTo);

    m_viewSwitch = new QWidget(m_tools);
    auto* view = new QHBoxLayout(m_viewSwitch);
    view->setContentsMargins(0, 0, 0, 0);
    auto* viewLabel = plainLabel(m_ui.text("shell", "view"), m_viewSwitch);
    viewLabel->setWordWrap(false);
    view->addWidget(viewLabel);
    m_viewBox = new QComboBox(m_viewSwitch);
    m_viewBox->setObjectName("viewSwitch");
    m_viewBox->addItem(m_ui.text("shell", "viewSimple"));
    m_viewBox->addItem(m_ui.text("shell", "viewDetailed"));
    viewLabel->setBuddy(m_viewBox);
    // activated fires only on the user's choice, so the setCurrentIndex in syncHeader does not
    // call setMode.
    connect(m_viewBox, &QComboBox::activated, this,
            [this](int index) { setMode(index == 1 ? ViewMode::Detailed : ViewMode::Simple); });
    view->addWidget(m_viewBox);
    tools->addWidget(m_viewSwitch);

    m_themeBox = new QComboBox(m_tools);
    m_themeBox->setObjectName("themeSwitch");
    m_themeBox->setToolTip(m_ui.text("shell", "theme"));
    m_themeBox->addItem(m_ui.text("shell", "themeSystem"), int(Theme::System));
    m_themeBox->addItem(m_ui.text("shell", "themeLight"), int(Theme::Light));
    m_themeBox->addItem(m_ui.text("shell", "themeDark"), int(Theme::Dark));
    // The box opens at the saved theme; a choice is written and applied with the current scale.
    m_themeBox->setCurrentIndex(m_themeBox->findData(int(readTheme(m_preferences))));
    connect(m_themeBox, &QComboBox::activated, this, [this](int index) {
        const auto theme = static_cast<Theme>(m_themeBox->itemData(index).toInt());
        writeTheme(m_preferences, theme);
        applyLook(theme, m_prefs.scale);
    });
    tools->addWidget(m_themeBox);
    tools->addWidget(languageBox(m_ui, [this] { return m_life.user(); }, m_tools));
}

void AppShell::syncHeader() {
    const auto& user = m_life.user();
    // The view switch is hidden from users who may not use the detailed view, and for no user at
    // all.
    m_viewSwitch->setVisible(user && app::users::mayUseDetailed(*user));
    m_viewBox->setCurrentIndex(m_prefs.mode == ViewMode::Detailed ? 1 : 0);
}

void AppShell::setMode(ViewMode mode) {
    const auto& user = m_life.user();
    // Detailed asked for by a user who may not use it becomes Simple; an unchanged mode returns
    // before anything is saved.
    if (mode == ViewMode::Detailed && !(user && app::users::mayUseDetailed(*user))) mode = ViewMode::Simple;
    if (mode == m_prefs.mode) return;
    m_prefs.mode = mode;
    savePrefs();
    // A Detailed-only screen does not stay open in the simple view.
    if (!allowed(m_nav.current())) m_nav.goFromRail(Area::Home);
    syncHeader();
}

bool AppShell::openPalette() {
    if (currentWidget() != m_frame) return false;
    // One palette at a time; a closed one may still wait for its deletion.
    for (auto* open : findChildren<GotoPalette*>())
        if (open->isVisible()) {
            open->activateWindow();
            return true;
        }
    GotoPalette::Options options;
    options.detailedView = m_prefs.mode == ViewMode::Detailed;
    options.allowed = [this](const NavEntry& target) { return allowed(target); };
    // Parented to the shell, so the findChildren above finds it the next time.
    auto* palette = new GotoPalette(m_ui, m_nav, m_registry, std::move(options), this);
    palette->open();
    return true;
}

bool AppShell::openHelp() {
    if (currentWidget() != m_frame) return false;
    auto* panel = new HelpPanel(m_ui, m_nav.current().route, m_title->text(), this);
    // Deleted on close, so each F1 builds a new panel with the current route and title.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->open();
    return true;
}

void AppShell::schedulePreload() {
    if (m_preloadScheduled) return;
    m_preloadScheduled = true;
    // Qt has no idle signal; a short wait after the frame appears stands in for it.
    QTimer::singleShot(1500, this, [this] {
        // Each listed screen is warmed only when it is registered with both a create and a preload
        // function.
        for (const char* id : {"sale.bill", "purchase.entry", "money.inout", "parties.list", "sale.list", "stock.list"}) {
            const ScreenInfo* info = m_registry.find(id);
            if (!info || !info->create || !info->preload) continue;
            try {
                info->preload(m_ui);
            } catch (...) {
                // Only a head start: the screen loads as usual when opened.
            }
        }
    });
}

}  // namespace shell
