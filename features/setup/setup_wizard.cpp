/*
 * Builds a step-by-step Qt wizard that gathers a shop's answers (language, names, owner, PIN,
 * GSTIN and state, shop type) into a SetupAnswers value and passes them to a finish hook. The
 * constructor makes a fixed header, a scrolling stack of pages, a wizard-wide problem line and a
 * Back/Next footer. build() then throws away every page and makes it again from m_answers, and it
 * runs again whenever the UI language changes. The input pages write edits straight into
 * m_answers, stepReady() decides whether Next may leave a step, and showStep() updates the
 * counter, dots and buttons and rebuilds the summary when it is reached. An application-wide event
 * filter sends Enter, Esc, Space and double clicks to per-widget actions kept in m_enter, which
 * build() clears and the page builders fill again.
 */
#include "features/setup/setup_wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/company/create_company.h"
#include "app/company/settings.h"
#include "app/company/shop_profiles.h"
#include "app/tax/gstin.h"
#include "app/tax/states.h"
#include "app/units/format.h"
#include "shell/flow_layout.h"
#include "shell/labels.h"
#include "shell/app_shell.h"
#include "shell/pin_pad.h"
#include "shell/theme.h"

namespace features::setup {

namespace {

using app::text::Language;

using shell::plainLabel;

// Namespace for every text() lookup, including the shop-type names that build() puts into the
// search index.
constexpr const char* kNs = "settings";

// A page with its title and body on top; the caller adds the rest.
QWidget* page(const QString& title, const QString& body, QVBoxLayout*& layout) {
    // The widget has no parent until the caller adds it to the stack, and the layout is handed
    // back through the out parameter so the caller can append to it. The title label is always
    // made and named stepTitle, which buildPin finds again later. An empty body adds no label.
    auto* w = new QWidget;
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell::heading(title, w, shell::TextRole::Title, "stepTitle"));
    if (!body.isEmpty()) layout->addWidget(plainLabel(body, w, "stepBody"));
    return w;
}

// Passes the size explicitly, so a view that does not end at a null terminator still converts only
// its own characters.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Round-trips through QString so trimming follows Qt's idea of whitespace; for example "  Shop  "
// becomes "Shop".
std::string trimmed(const std::string& s) {
    return QString::fromStdString(s).trimmed().toStdString();
}

// Chip order on the type page after the "all" chip. The string is the chip's object-name suffix,
// part of its text key, and the value compared with groupCode(t.group) in fillTypes.
const std::pair<std::string_view, app::company::ShopGroup> kGroups[] = {
    {"retail", app::company::ShopGroup::Retail},
    {"food", app::company::ShopGroup::Food},
    {"construction", app::company::ShopGroup::Construction},
    {"fashion", app::company::ShopGroup::Fashion},
    {"electronics", app::company::ShopGroup::Electronics},
    {"industrial", app::company::ShopGroup::Industrial},
    {"services", app::company::ShopGroup::Services},
    {"agriculture", app::company::ShopGroup::Agriculture},
    {"specialty", app::company::ShopGroup::Specialty},
};

// A type's cell: two lines of text at the current scale.
QSize typeCell() { return {shell::space(61), shell::space(13)}; }


// Hindi and Marathi readers get the nameHi fields for states and units; every other language gets
// the plain name.
bool hindiNames(Language l) {
    return l == Language::Hi || l == Language::Mr;
}

}  // namespace

// The order here is the order m_index walks. Editing an open shop drops Language, Owner and Pin.
// Both lists end with Summary, where next() finishes instead of advancing.
std::vector<Step> stepsOf(WizardMode mode) {
    if (mode == WizardMode::EditShop) return {Step::Shop, Step::Gst, Step::Type, Step::Summary};
    return {Step::Language, Step::Shop, Step::Owner,  Step::Pin,
            Step::Gst,      Step::Type, Step::Summary};
}

// The state preset chooseLanguage applies for a language. Languages not listed return an empty
// code, which means no guess.
std::string statePresetFor(Language language) {
    switch (language) {
        case Language::Mr:
            return "27";
        case Language::Gu:
            return "24";
        case Language::Bn:
            return "19";
        case Language::Ta:
            return "33";
        case Language::Te:
            return "36";
        case Language::Kn:
            return "29";
        case Language::Ml:
            return "32";
        case Language::Or:
            return "21";
        case Language::Pa:
            return "03";
        default:
            return "";
    }
}

SetupWizard::SetupWizard(const shell::UiContext& ui, WizardMode mode, SetupAnswers answers,
                         WizardHooks hooks, QWidget* parent)
    : QWidget(parent),
      m_ui(ui),
      m_mode(mode),
      m_answers(std::move(answers)),
      m_hooks(std::move(hooks)),
      m_steps(stepsOf(mode)) {
    setObjectName("setupWizard");
    // Answers that arrive with a PIN already show the PIN step as done, so it is not asked for
    // again.
    m_pinSet = !m_answers.pin.empty();
    auto* outer = new QVBoxLayout(this);
    shell::spaceLayout(outer, 12, 6, -1);

    auto* header = new QHBoxLayout;
    m_stepLabel = plainLabel("", this, "stepCount");
    m_stepLabel->setWordWrap(false);
    header->addWidget(m_stepLabel);
    m_dots = plainLabel("", this, "stepDots");
    m_dots->setWordWrap(false);
    header->addWidget(m_dots, 1);
    m_close = new QPushButton(this);
    m_close->setObjectName("backToShops");
    // The close button exists only for a new shop. In either mode Back on the first step also
    // reaches cancel().
    m_close->setVisible(mode == WizardMode::NewShop);
    connect(m_close, &QPushButton::clicked, this, [this] { cancel(); });
    header->addWidget(m_close);
    outer->addLayout(header);

    m_pages = new QStackedWidget(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget lets the stack follow the viewport's width and scroll only when a
    // page is taller than the window.
    scroll->setWidget(m_pages);
    outer->addWidget(scroll, 1);

    // Wizard-wide error line for the practice hook and the finish hook. showStep clears it on
    // every step change.
    m_problem = plainLabel("", this, "stepProblem");
    shell::setTone(m_problem, shell::Tone::Bad);
    outer->addWidget(m_problem);

    auto* footer = new QHBoxLayout;
    m_back = new QPushButton(this);
    m_back->setObjectName("back");
    connect(m_back, &QPushButton::clicked, this, [this] { back(); });
    footer->addWidget(m_back);
    footer->addStretch();
    m_next = new QPushButton(this);
    m_next->setObjectName("next");
    shell::setButtonKind(m_next, shell::ButtonKind::Primary);
    connect(m_next, &QPushButton::clicked, this, [this] { next(); });
    footer->addWidget(m_next);
    outer->addLayout(footer);

    // Seen before the shell's own keys: Enter and Esc belong to the wizard while it shows.
    qApp->installEventFilter(this);
    // Every language change rebuilds all pages so every text follows it. The returned unlisten
    // function is called in the destructor.
    m_unlistenLanguage = m_ui.language.listen([this](Language) { build(); });
    // The first build makes the pages and shows step m_index.
    build();
}

SetupWizard::~SetupWizard() {
    // Both are undone first, so neither the language listener nor the event filter calls back into
    // a wizard that is being destroyed.
    m_unlistenLanguage();
    qApp->removeEventFilter(this);
}

QString SetupWizard::text(std::string_view key, const app::TextArgs& args) const {
    return m_ui.text(kNs, key, args);
}

QString SetupWizard::typeName(std::string_view id) const {
    // The key is built from the "biz" prefix and the shop-type id, the same key build() uses to
    // index each language's names.
    return text(app::company::labelTextKey("biz", id));
}

void SetupWizard::onEnter(QWidget* widget, std::function<void()> action) {
    // Keyed by the widget pointer, with one action per widget; a second call replaces the first.
    // build() clears the map because the old widgets go away.
    m_enter[widget] = std::move(action);
}

void SetupWizard::build() {
    m_close->setText(text("wizBackToShops"));
    while (m_pages->count() > 0) {
        QWidget* old = m_pages->widget(0);
        m_pages->removeWidget(old);
        // The pages are removed from the stack at once but deleted on a later event loop turn.
        old->deleteLater();  // a card's click may be what rebuilt us
    }
    // The old keys point at pages that are about to be deleted, so they must not be looked up
    // again.
    m_enter.clear();

    // Every shop type found by its names in English, Hindi and Hinglish, its
    // item groups, its id and the words shopkeepers use for it.
    std::vector<app::search::SearchDocument> docs;
    const auto& texts = m_ui.language.texts();
    for (const auto& t : app::company::shopTypes()) {
        app::search::SearchDocument d;
        const std::string key = app::company::labelTextKey("biz", t.id);
        for (Language l : {Language::En, Language::Hi, Language::Hinglish})
            d.names.push_back(texts.text(l, kNs, key));
        // An id such as "hardware_store" can also be found as "hardware store".
        std::string spaced(t.id);
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        d.names.push_back(spaced);
        for (auto g : app::company::shopProfile(t.id)->itemGroups) d.aliases.emplace_back(g);
        for (auto w : app::company::extraSearchWords(t.id)) d.aliases.emplace_back(w);
        docs.push_back(std::move(d));
    }
    // The index is rebuilt on every build, so it matches the current texts. Hit positions follow
    // shopTypes() order, which fillTypes depends on.
    m_typeIndex = app::search::SearchIndex(std::move(docs), m_ui.clock.now());

    // Pages are added in m_steps order, so a page's index in the stack equals its step's index,
    // and m_index addresses both.
    for (Step s : m_steps) {
        QWidget* p = nullptr;
        switch (s) {
            case Step::Language:
                p = buildLanguage();
                break;
            case Step::Shop:
                p = buildShop();
                break;
            case Step::Owner:
                p = buildOwner();
                break;
            case Step::Pin:
                p = buildPin();
                break;
            case Step::Gst:
                p = buildGst();
                break;
            case Step::Type:
                p = buildType();
                break;
            case Step::Summary:
                p = buildSummary();
                break;
        }
        m_pages->addWidget(p);
    }
    // m_index is kept across rebuilds, so a language change leaves the user on the same step.
    showStep();
}

QWidget* SetupWizard::buildLanguage() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text("langTitle"), text("langBody"), layout);
    p->setObjectName("stepLanguage");
    auto* grid = new QGridLayout;
    int i = 0;
    const Language current = m_ui.language.get();
    // Four cards to a row: the sixth language (i = 5) lands in row 1, column 1.
    for (const auto& info : app::text::languages()) {
        const QString native = qs(info.nativeName);
        const QString english = qs(info.englishName);
        // The second line shows the English name only when it differs from the native name, so
        // English is not written twice.
        auto* card = new shell::CardButton(native, native == english ? QString() : english, p);
        card->setObjectName(QString("lang-") + qs(info.code));
        card->setCheckable(true);
        card->setChecked(info.language == current);
        const Language l = info.language;
        // A click only chooses the language. Enter, or a double click through the event filter,
        // chooses it and moves on.
        connect(card, &QPushButton::clicked, this, [this, l] { chooseLanguage(l, false); });
        onEnter(card, [this, l] { chooseLanguage(l, true); });
        grid->addWidget(card, i / 4, i % 4);
        ++i;
    }
    layout->addLayout(grid);
    // The practice card is offered only to a new shop with a practice hook. An exception from the
    // hook is shown in the problem line instead of leaving the slot.
    if (m_mode == WizardMode::NewShop && m_hooks.practice) {
        auto* practice = new shell::CardButton(text("practiceTitle"), text("practiceBody"), p);
        practice->setObjectName("practiceCard");
        connect(practice, &QPushButton::clicked, this, [this] {
            try {
                m_hooks.practice();
            } catch (...) {
                m_problem->setText(m_ui.errorText(std::current_exception()));
            }
        });
        layout->addSpacing(shell::space(3));
        layout->addWidget(practice);
    }
    layout->addStretch();
    return p;
}

void SetupWizard::chooseLanguage(Language language, bool moveOn) {
    // The state where the language is read is the likeliest; one already
    // chosen is kept.
    if (m_mode == WizardMode::NewShop && (m_answers.stateCode.empty() || m_stateFromLanguage)) {
        // m_stateFromLanguage is set only when a preset exists, so a later language change can
        // replace a guessed state but never one the user picked. For example, choosing a listed
        // language sets its code and the flag; then choosing Hindi sets an empty code and clears
        // the flag.
        m_answers.stateCode = statePresetFor(language);
        m_stateFromLanguage = !m_answers.stateCode.empty();
    }
    // No rebuild happens for the same language. Because the cards are checkable, a click on the
    // current card would uncheck it, so every card's check is set again by its object name.
    if (language == m_ui.language.get()) {
        for (auto* card : m_pages->findChildren<QAbstractButton*>())
            if (card->objectName().startsWith("lang-"))
                card->setChecked(card->objectName() ==
                                 QString("lang-") + qs(app::text::languageCode(language)));
    } else {
        m_ui.language.set(language);  // the listener rebuilds every text
    }
    // When moveOn is true, next() runs after the language is applied, so the Language step never
    // blocks it.
    if (moveOn) next();
}

QWidget* SetupWizard::buildShop() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text("shopTitle"), text("shopBody"), layout);
    p->setObjectName("stepShop");
    // Each field writes its text into the given m_answers string on every change, and its length
    // is capped at max characters.
    const auto field = [&](const char* label, const char* name, std::string& target, int max) {
        layout->addSpacing(shell::space(2));
        layout->addWidget(plainLabel(text(label), p));
        auto* edit = new QLineEdit(QString::fromStdString(target), p);
        edit->setObjectName(name);
        edit->setMaxLength(max);
        connect(edit, &QLineEdit::textChanged, this,
                [&target](const QString& t) { target = t.toStdString(); });
        layout->addWidget(edit);
        return edit;
    };
    m_shopName = field("shopName", "shopName", m_answers.shopName, 80);
    // The problem line starts hidden and is filled only by stepReady when Next finds the name
    // blank.
    m_shopNameProblem = fieldProblem(p, "shopNameProblem");
    layout->addWidget(m_shopNameProblem);
    // Connected after the field's own handler, so by the time this runs m_answers.shopName already
    // holds the new text. Any non-blank text hides the problem again.
    connect(m_shopName, &QLineEdit::textChanged, this, [this] {
        if (!trimmed(m_answers.shopName).empty()) showFieldProblem(m_shopNameProblem, m_shopName, {});
    });
    // The local name is optional, and nothing checks it.
    field("shopNameLocal", "shopNameLocal", m_answers.nameLocal, 80);
    layout->addStretch();
    return p;
}

QWidget* SetupWizard::buildOwner() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text("ownerTitle"), text("ownerBody"), layout);
    p->setObjectName("stepOwner");
    layout->addSpacing(shell::space(2));
    layout->addWidget(plainLabel(text("ownerName"), p));
    m_ownerName = new QLineEdit(QString::fromStdString(m_answers.ownerName), p);
    m_ownerName->setObjectName("ownerName");
    m_ownerName->setMaxLength(60);
    // One handler stores the name and hides the "missing" problem as soon as the text is not
    // blank.
    connect(m_ownerName, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_answers.ownerName = t.toStdString();
        if (!trimmed(m_answers.ownerName).empty()) showFieldProblem(m_ownerNameProblem, m_ownerName, {});
    });
    layout->addWidget(m_ownerName);
    m_ownerNameProblem = fieldProblem(p, "ownerNameProblem");
    layout->addWidget(m_ownerNameProblem);
    layout->addSpacing(shell::space(2));
    layout->addWidget(plainLabel(text("ownerPhone"), p));
    // The phone number is optional and is never checked beyond the filter below.
    auto* phone = new QLineEdit(QString::fromStdString(m_answers.phone), p);
    phone->setObjectName("phone");
    phone->setMaxLength(15);
    // textEdited fires only for user edits, so the setText inside does not call this again. Only
    // digits, space, '+' and '-' are kept, and the cursor moves back by the number of dropped
    // characters. For example, typing "98a" with the cursor at 3 leaves "98" with the cursor at 2.
    connect(phone, &QLineEdit::textEdited, this, [this, phone](const QString& t) {
        QString kept;
        for (QChar c : t)
            if ((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-') kept += c;
        if (kept != t) {
            const int cursor = phone->cursorPosition() - int(t.size() - kept.size());
            phone->setText(kept);
            phone->setCursorPosition(std::max(0, cursor));
        }
        m_answers.phone = kept.toStdString();
    });
    layout->addWidget(phone);
    layout->addStretch();
    return p;
}

QWidget* SetupWizard::buildPin() {
    QVBoxLayout* layout = nullptr;
    // The title and body are empty here because showPinStage sets them for each stage.
    QWidget* p = page("", "", layout);
    p->setObjectName("stepPin");
    // The body label is made here instead of by page(), so showPinStage has a label to update even
    // while the body is empty.
    m_pinTitle = p->findChild<QLabel*>("stepTitle");
    m_pinBody = plainLabel("", p, "stepBody");
    layout->addWidget(m_pinBody);
    // The pad's button texts come from the "shell" namespace, not kNs.
    m_pad = new shell::PinPad(m_ui.text("shell", "erase"), m_ui.text("shell", "clear"), p);
    layout->addWidget(m_pad, 0, Qt::AlignHCenter);
    connect(m_pad, &shell::PinPad::submitted, this, &SetupWizard::pinEntered);
    m_pinRestart = new QPushButton(text("pinRestart"), p);
    m_pinRestart->setObjectName("pinRestart");
    connect(m_pinRestart, &QPushButton::clicked, this, [this] { restartPin(); });
    layout->addWidget(m_pinRestart, 0, Qt::AlignHCenter);
    layout->addStretch();
    // A rebuild in the middle starts the step over: half a PIN pair is not kept.
    m_firstPin.clear();
    showPinStage();
    return p;
}

// There are three stages. After a PIN is set, only "PIN set" shows. With no first entry, the
// prompt to choose a PIN shows. After a first entry, the prompt to repeat it shows. Restart is
// offered in the last two.
void SetupWizard::showPinStage() {
    if (m_pinSet) {
        m_pinTitle->setText(text("pinSet"));
        m_pinBody->setText(QString());
    } else if (m_firstPin.isEmpty()) {
        m_pinTitle->setText(text("pinTitle"));
        m_pinBody->setText(text("pinBody"));
    } else {
        m_pinTitle->setText(text("pinAgainTitle"));
        m_pinBody->setText(text("pinAgainBody"));
    }
    m_pinRestart->setVisible(m_pinSet || !m_firstPin.isEmpty());
}

void SetupWizard::pinEntered(const QString& pin) {
    // Once a PIN is set, further submissions are ignored until restartPin.
    if (m_pinSet) return;
    if (m_firstPin.isEmpty()) {
        // The first entry is stored and the pad is cleared so the same PIN can be typed again.
        m_firstPin = pin;
        m_pad->clear();
        showPinStage();
        return;
    }
    if (pin != m_firstPin) {
        // On a mismatch the first entry is kept, so the user retries only the repeat. Restart
        // starts the pair over.
        m_pad->refuse(text("pinMismatch"));
        return;
    }
    m_answers.pin = pin.toStdString();
    m_firstPin.clear();
    m_pinSet = true;
    showPinStage();  // the pad keeps its four filled dots
    // The move to the next step is delayed by 650 ms. It happens only if the wizard still exists,
    // still shows the PIN step and still has the PIN set, because the user may have gone back or
    // restarted in the meantime.
    QPointer<SetupWizard> self(this);
    QTimer::singleShot(650, this, [self] {
        auto* const me = self.data();
        if (me && me->step() == Step::Pin && me->m_pinSet) me->next();
    });
}

void SetupWizard::restartPin() {
    // The answer is cleared too, so stepReady refuses the PIN step until a new pair matches.
    m_firstPin.clear();
    m_pinSet = false;
    m_answers.pin.clear();
    m_pad->clear();
    showPinStage();
    m_pad->setFocus();
}

QWidget* SetupWizard::buildGst() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text("gstTitle"), text("gstBody"), layout);
    p->setObjectName("stepGst");
    layout->addSpacing(shell::space(2));
    layout->addWidget(plainLabel(text("gstinLabel"), p));
    m_gstin = new QLineEdit(QString::fromStdString(m_answers.gstin), p);
    m_gstin->setObjectName("gstin");
    m_gstin->setPlaceholderText(text("gstinHint"));
    // Matches the 15-character cap in gstinEdited.
    m_gstin->setMaxLength(15);
    connect(m_gstin, &QLineEdit::textEdited, this, &SetupWizard::gstinEdited);
    layout->addWidget(m_gstin);
    m_gstinStatus = plainLabel("", p, "gstinStatus");
    layout->addWidget(m_gstinStatus);

    layout->addSpacing(shell::space(2));
    layout->addWidget(plainLabel(text("stateLabel"), p));
    // showGstinStatus shows this hint only while the GSTIN is valid, because only then did the
    // GSTIN choose the state.
    m_stateHint = plainLabel(text("stateFromGstin"), p, "stateHint");
    layout->addWidget(m_stateHint);
    m_stateSearch = new QLineEdit(p);
    m_stateSearch->setObjectName("stateSearch");
    m_stateSearch->setPlaceholderText(text("stateSearch"));
    connect(m_stateSearch, &QLineEdit::textChanged, this, [this] { fillStates(); });
    // Enter in the search takes the first state it shows; in an empty box it moves on.
    onEnter(m_stateSearch, [this] {
        if (m_stateSearch->text().trimmed().isEmpty()) return next();
        for (int i = 0; i < m_states->count(); ++i) {
            if (m_states->item(i)->isHidden()) continue;
            // The first visible item in list order is taken. If none is visible, Enter does
            // nothing.
            chooseState(m_states->item(i)->data(Qt::UserRole).toString().toStdString());
            m_stateSearch->clear();
            return;
        }
    });
    layout->addWidget(m_stateSearch);
    m_states = new QListWidget(p);
    m_states->setObjectName("stateList");
    m_states->setMinimumHeight(shell::space(45));
    // Names use the language at build time; a language change rebuilds the list.
    const bool hindi = hindiNames(m_ui.language.get());
    for (const auto& s : app::tax::states()) {
        auto* item =
            new QListWidgetItem(qs(hindi ? s.nameHi : s.name) + "  (" + qs(s.code) + ")", m_states);
        // The state code is stored on each item. chooseState and the Enter action read it back
        // from there.
        item->setData(Qt::UserRole, qs(s.code));
        item->setSizeHint(QSize(0, 30));
    }
    // Fires when the user moves the selection. chooseState blocks the list's signals when it sets
    // the current item itself, so this does not loop.
    connect(m_states, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) chooseState(item->data(Qt::UserRole).toString().toStdString());
    });
    layout->addWidget(m_states, 1);
    m_stateProblem = fieldProblem(p, "stateProblem");
    layout->addWidget(m_stateProblem);
    // The page first shows the GSTIN status without complaining about a partial value, then marks
    // the saved state in the list.
    showGstinStatus(false);
    fillStates();
    return p;
}

void SetupWizard::gstinEdited(const QString& typed) {
    QString kept;
    // Input is upper-cased and every character other than A-Z and 0-9 is dropped. For example,
    // typing "ab-1" leaves "AB1", and the cursor moves back by one.
    for (QChar c : typed.toUpper())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) kept += c;
    kept.truncate(15);
    if (kept != typed) {
        const int cursor = m_gstin->cursorPosition() - int(typed.size() - kept.size());
        m_gstin->setText(kept);
        m_gstin->setCursorPosition(std::clamp(cursor, 0, int(kept.size())));
    }
    m_answers.gstin = kept.toStdString();
    const auto check = app::tax::validateGstin(m_answers.gstin);
    // A valid GSTIN sets the state from its own code and replaces any state chosen before.
    if (check.valid()) chooseState(check.stateCode);
    // false: a GSTIN still being typed is not reported as wrong until it reaches 15 characters.
    showGstinStatus(false);
}

void SetupWizard::showGstinStatus(bool onNext) {
    const auto check = app::tax::validateGstin(m_answers.gstin);
    QString status;
    bool wrong = false;
    // A valid value shows a tick. An invalid one shows its problem only when Next asked or the
    // full 15 characters are typed. An empty or short value shows nothing.
    if (check.valid()) {
        status = QString::fromUtf8("\u2713 ") + text("gstinOk");
        shell::setTone(m_gstinStatus, shell::Tone::Good);
    } else if (!m_answers.gstin.empty() && (onNext || check.length >= 15)) {
        const auto problem = app::tax::gstinProblemText(*check.problem, check.length);
        status = m_ui.text("errors", problem.key, problem.args);
        shell::setTone(m_gstinStatus, shell::Tone::Bad);
        wrong = true;
    }
    m_gstinStatus->setText(status);
    m_gstinStatus->setVisible(!status.isEmpty());
    shell::setTone(m_gstin, wrong ? shell::Tone::Bad : shell::Tone::Normal);
    m_stateHint->setVisible(check.valid());
}

void SetupWizard::fillStates() {
    const QString q = m_stateSearch->text().trimmed();
    const std::string code = app::tax::normaliseStateCode(q.toStdString());
    const auto all = app::tax::states();
    for (int i = 0; i < m_states->count(); ++i) {
        // Index i of the list is index i of states(), because buildGst filled the list from the
        // same sequence in order.
        const auto& s = all[std::size_t(i)];
        // An empty query shows every state. Otherwise a state shows if its English name contains
        // the query (any case), its Hindi name contains it, its short name equals it (any case),
        // or its code equals the normalised query.
        const bool match = q.isEmpty() || qs(s.name).contains(q, Qt::CaseInsensitive) ||
                           qs(s.nameHi).contains(q) ||
                           qs(s.shortName).compare(q, Qt::CaseInsensitive) == 0 || s.code == code;
        m_states->item(i)->setHidden(!match);
    }
    chooseState(m_answers.stateCode);  // keep the chosen one marked
}

void SetupWizard::chooseState(const std::string& code) {
    // The code is stored even when no list exists yet; in that case only the answer changes.
    m_answers.stateCode = app::tax::normaliseStateCode(code);
    if (!m_states) return;
    // The state problem is hidden only for a code that names a known state.
    if (app::tax::findState(m_answers.stateCode)) showFieldProblem(m_stateProblem, nullptr, {});
    // Any code other than the current language's preset counts as the user's choice, so a later
    // language change will not overwrite it.
    if (m_answers.stateCode != statePresetFor(m_ui.language.get())) m_stateFromLanguage = false;
    for (int i = 0; i < m_states->count(); ++i) {
        QListWidgetItem* item = m_states->item(i);
        if (item->data(Qt::UserRole).toString().toStdString() != m_answers.stateCode) continue;
        if (m_states->currentItem() != item) {
            // Blocking signals keeps currentItemChanged from calling chooseState again.
            const QSignalBlocker block(m_states);
            m_states->setCurrentItem(item);
        }
        // Once the list has its final size: a GSTIN typed as the page first
        // shows, or a state chosen while it was hidden, would otherwise be
        // scrolled to against the old size and land just out of view.
        QTimer::singleShot(0, m_states, [list = m_states] {
            if (list->currentItem()) list->scrollToItem(list->currentItem());
        });
        // Only the first matching item is marked. An unknown code leaves the list's selection as
        // it was.
        return;
    }
}

QWidget* SetupWizard::buildType() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text("typeTitle"), "", layout);
    p->setObjectName("stepType");
    m_typeTabs = new QTabBar(p);
    m_typeTabs->setObjectName("typeTabs");
    m_typeTabs->addTab(text("typeMain"));
    // showTypeTab sets this tab's text to include the count of also-sold types.
    m_typeTabs->addTab(QString());
    // m_alsoTab is a member, so a rebuild reopens the tab the user was on.
    m_typeTabs->setCurrentIndex(m_alsoTab ? 1 : 0);
    connect(m_typeTabs, &QTabBar::currentChanged, this, [this](int i) {
        m_alsoTab = i == 1;
        showTypeTab();
    });
    layout->addWidget(m_typeTabs);
    m_typeBody = plainLabel("", p, "typeBody");
    layout->addWidget(m_typeBody);

    // As many to a row as fit: the group names of every language show whole.
    auto* chipBox = new QWidget(p);
    auto* chips = new shell::FlowLayout(chipBox);
    shell::spaceLayout(chips, 0, 2);
    auto* group = new QButtonGroup(p);
    // An empty code is the "all" chip. A chip is lit when its code equals m_group, and the button
    // group keeps only one lit at a time.
    const auto addChip = [&](const std::string& code, const QString& label) {
        auto* chip = new QPushButton(label, p);
        chip->setObjectName(QString("chip-") + QString::fromStdString(code.empty() ? "all" : code));
        shell::setButtonKind(chip, shell::ButtonKind::Chip);
        chip->setCheckable(true);
        chip->setChecked(code == m_group);
        group->addButton(chip);
        // The search is cleared so the chip's group shows. fillTypes is called directly because
        // clear() emits no change when the box is already empty.
        connect(chip, &QPushButton::clicked, this, [this, code] {
            m_group = code;
            m_typeSearch->clear();
            fillTypes();
        });
        chips->addWidget(chip);
    };
    addChip("", text("groupAll"));
    for (const auto& [code, g] : kGroups)
        addChip(std::string(code), text(app::company::labelTextKey("group", code)));
    layout->addWidget(chipBox);

    m_typeSearch = new QLineEdit(p);
    m_typeSearch->setObjectName("typeSearch");
    m_typeSearch->setPlaceholderText(text("typeSearch"));
    connect(m_typeSearch, &QLineEdit::textChanged, this, [this] { fillTypes(); });
    // Enter in the search takes the best match; in an empty box it moves on.
    onEnter(m_typeSearch, [this] {
        if (m_typeSearch->text().trimmed().isEmpty()) return next();
        if (m_types->count() == 0) return;
        // Item 0 is the top search hit, because fillTypes adds hits in result order.
        chooseType(m_types->item(0)->data(Qt::UserRole).toString().toStdString());
        m_typeSearch->clear();
    });
    layout->addWidget(m_typeSearch);

    m_typeProblem = fieldProblem(p, "typeProblem");
    layout->addWidget(m_typeProblem);
    m_typeNoMatch = plainLabel("", p, "typeNoMatch");
    layout->addWidget(m_typeNoMatch);
    m_types = new QListWidget(p);
    m_types->setObjectName("typeList");
    m_types->setFlow(QListView::LeftToRight);
    m_types->setWrapping(true);
    m_types->setResizeMode(QListView::Adjust);
    // Two lines a cell: long names in Tamil or Malayalam wrap instead of being cut.
    m_types->setWordWrap(true);
    m_types->setTextElideMode(Qt::ElideNone);
    // The grid is a cell plus spacing, so wrapped two-line names do not touch.
    m_types->setGridSize(typeCell() + QSize(shell::space(2), shell::space(1)));
    m_types->setMinimumHeight(shell::space(55));
    connect(m_types, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        chooseType(item->data(Qt::UserRole).toString().toStdString());
    });
    const auto chooseCurrent = [this] {
        if (QListWidgetItem* item = m_types->currentItem())
            chooseType(item->data(Qt::UserRole).toString().toStdString());
    };
    // Enter on the list takes the current item. The event filter also sends Space here.
    onEnter(m_types, chooseCurrent);
    layout->addWidget(m_types, 1);
    showTypeTab();
    return p;
}

void SetupWizard::showTypeTab() {
    const int alsoCount = int(m_answers.alsoSells.size());
    // The also tab shows its count, for example n = 2 with two also-sold types.
    m_typeTabs->setTabText(1, text("typeAlso", {{"n", std::int64_t(alsoCount)}}));
    // The also tab stays disabled until a main type is chosen.
    m_typeTabs->setTabEnabled(1, !m_answers.mainType.empty());
    if (m_answers.mainType.empty() && m_alsoTab) {
        // m_alsoTab is cleared before the index changes, so the nested showTypeTab from the tab
        // bar's currentChanged finds nothing left to undo.
        m_alsoTab = false;
        m_typeTabs->setCurrentIndex(0);
    }
    // The "full" text appears at 3, the cap chooseType keeps. It is visible only on the also tab.
    m_typeBody->setText(alsoCount >= 3 ? text("typeAlsoFull") : text("typeAlsoBody"));
    m_typeBody->setVisible(m_alsoTab);
    fillTypes();
}

void SetupWizard::fillTypes() {
    const std::string query = m_typeSearch->text().trimmed().toStdString();
    std::vector<std::string> ids;
    if (!query.empty()) {
        // The search looks at every type, whatever chip is lit.
        app::search::SearchOptions options;
        // With a query, types from every group are searched and up to 56 hits are listed. Each
        // hit's position indexes shopTypes() in the order build() indexed them.
        options.limit = 56;
        for (const auto& hit : m_typeIndex.search(query, options))
            ids.emplace_back(app::company::shopTypes()[hit.position].id);
    } else {
        for (const auto& t : app::company::shopTypes())
            if (m_group.empty() || app::company::groupCode(t.group) == m_group)
                ids.emplace_back(t.id);
    }
    // The current item is remembered by id because clear() deletes the items. Signals are blocked
    // so rebuilding the list does not fire selection handlers.
    const QString current =
        m_types->currentItem() ? m_types->currentItem()->data(Qt::UserRole).toString() : QString();
    const QSignalBlocker block(m_types);
    m_types->clear();
    for (const auto& id : ids) {
        const bool isMain = id == m_answers.mainType;
        const bool isAlso = std::find(m_answers.alsoSells.begin(), m_answers.alsoSells.end(), id) !=
                            m_answers.alsoSells.end();
        // On the main tab the tick marks the main type; on the also tab it marks the also-sold
        // types.
        const bool checked = m_alsoTab ? isAlso : isMain;
        auto* item = new QListWidgetItem(
            (checked ? QString::fromUtf8("\u2713 ") : QString("   ")) + typeName(id), m_types);
        item->setData(Qt::UserRole, QString::fromStdString(id));
        item->setToolTip(typeName(id));
        item->setSizeHint(typeCell());
        if (checked) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        // On the also tab the main type is shown but disabled, so it cannot also be added as an
        // also-sold type.
        if (m_alsoTab && isMain) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        if (QString::fromStdString(id) == current) m_types->setCurrentItem(item);
    }
    m_typeNoMatch->setText(text("typeNoMatch", {{"query", query}}));
    // The no-match line shows only for a non-empty query with no hits.
    m_typeNoMatch->setVisible(!query.empty() && ids.empty());
}

void SetupWizard::chooseType(const std::string& id) {
    auto& also = m_answers.alsoSells;
    // On the main tab the choice becomes the main type and is removed from the also-sold list, so
    // one type is never both.
    if (!m_alsoTab) {
        m_answers.mainType = id;
        also.erase(std::remove(also.begin(), also.end(), id), also.end());
    } else if (id != m_answers.mainType) {
        const auto it = std::find(also.begin(), also.end(), id);
        if (it != also.end())
            also.erase(it);
        else if (also.size() < 3)
            also.push_back(id);
    }
    if (!m_answers.mainType.empty()) showFieldProblem(m_typeProblem, nullptr, {});
    showTypeTab();
}

void SetupWizard::refreshSummary() {
    // The summary's position in m_steps is also its index in the stack.
    const int summary =
        int(std::find(m_steps.begin(), m_steps.end(), Step::Summary) - m_steps.begin());
    QWidget* old = m_pages->widget(summary);
    // The new summary is inserted at that index before the old one is removed, so the summary
    // keeps its index. The old page is deleted on a later event loop turn.
    m_pages->insertWidget(summary, buildSummary());
    m_pages->removeWidget(old);
    old->deleteLater();
}

QWidget* SetupWizard::buildSummary() {
    QVBoxLayout* layout = nullptr;
    QWidget* p = page(text(m_mode == WizardMode::NewShop ? "summaryTitle" : "summaryEditTitle"),
                      text("summaryBody"), layout);
    p->setObjectName("stepSummary");
    const Language lang = m_ui.language.get();
    // The preset derived from the main and also-sold types drives the groups, fields, screens,
    // units and GST rate shown below.
    const auto preset = app::company::preset(m_answers.mainType, m_answers.alsoSells);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    const auto line = [&](const char* label, const QString& value, const char* name) {
        auto* l = plainLabel(text(label), p);
        shell::setTextRole(l, shell::TextRole::Strong);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        grid->addWidget(plainLabel(value, p, name), row, 1, Qt::AlignTop);
        ++row;
    };
    const auto list = [](const QStringList& items) {
        return items.join(QStringLiteral(", "));
    };

    line("sumShop", QString::fromStdString(trimmed(m_answers.shopName)), "sumShop");
    // The owner line appears only for a new shop, since editing has no Owner step.
    if (m_mode == WizardMode::NewShop)
        line("sumOwner", QString::fromStdString(trimmed(m_answers.ownerName)), "sumOwner");
    line("sumType", m_answers.mainType.empty() ? QString() : typeName(m_answers.mainType),
         "sumType");
    if (!m_answers.alsoSells.empty()) {
        QStringList names;
        for (const auto& id : m_answers.alsoSells) names << typeName(id);
        line("sumAlso", list(names), "sumAlso");
    }
    // The state line appears only when the code names a known state.
    if (const auto state = app::tax::findState(m_answers.stateCode))
        line("sumState", qs(hindiNames(lang) ? state->nameHi : state->name), "sumState");
    // The GST rate line appears only with a valid GSTIN. It spans both columns.
    if (app::tax::validateGstin(m_answers.gstin).valid()) {
        std::string rate = app::units::formatRate(preset.gstRate);
        rate.pop_back();  // the text carries its own "%"
        grid->addWidget(plainLabel(text("sumGst", {{"rate", rate}}), p, "sumGst"), row++, 0, 1, 2);
    }

    QStringList groups;
    // At most 7 group names are listed, then a "more" note. For example, 10 groups show 7 names
    // and n = 3.
    for (std::size_t i = 0; i < preset.itemGroups.size() && i < 7; ++i)
        groups << text(app::company::labelTextKey("cat", preset.itemGroups[i]));
    if (preset.itemGroups.size() > 7)
        groups << text("sumMore", {{"n", std::int64_t(preset.itemGroups.size() - 7)}});
    line("sumGroups", list(groups), "sumGroups");

    QStringList fields;
    // Up to 5 fields are listed, bill fields first and then item fields.
    for (const auto* from : {&preset.billFields, &preset.itemFields})
        for (const auto& f : *from)
            if (fields.size() < 5) fields << text(app::company::labelTextKey("fld", f));
    if (!fields.isEmpty()) line("sumFields", list(fields), "sumFields");

    QStringList screens;
    // These screens count as on for every preset. Up to 6 switched-on screens are listed, and the
    // daily-rates line is added beyond that cap.
    const auto base = {"billing_counter", "sales_returns", "cheques", "expenses"};
    for (const auto& s : app::company::featureSwitches()) {
        const bool on = std::find(preset.features.begin(), preset.features.end(), s.key) !=
                            preset.features.end() ||
                        std::find(base.begin(), base.end(), s.key) != base.end();
        if (on && screens.size() < 6) screens << text(app::company::labelTextKey("sw", s.key));
    }
    if (preset.dailyRates == app::company::DailyRates::Yes) screens << text("sumDailyRates");
    line("sumScreens", screens.join('\n'), "sumScreens");

    QStringList units;
    // Units follow the preset's order. A code missing from defaultUnits() adds no name.
    for (const auto& code : preset.units)
        for (const auto& u : app::company::defaultUnits())
            if (u.code == code) units << qs(hindiNames(lang) ? u.nameHi : u.name);
    line("sumUnits", list(units), "sumUnits");

    layout->addSpacing(shell::space(2));
    layout->addLayout(grid);
    layout->addStretch();
    return p;
}

void SetupWizard::showStep() {
    const int total = int(m_steps.size());
    const int n = int(m_index) + 1;
    // The summary says what the answers so far bring.
    if (step() == Step::Summary) refreshSummary();
    m_pages->setCurrentIndex(int(m_index));
    m_stepLabel->setText(text("wizStep", {{"n", std::int64_t(n)}, {"total", std::int64_t(total)}}));
    QString dots;
    // Steps up to the current one are filled circles and the rest are hollow. For example, step 2
    // of 4 shows two filled and two hollow circles.
    for (int i = 1; i <= total; ++i) dots += QChar(i <= n ? 0x25CF : 0x25CB) + QString(" ");
    m_dots->setText(dots.trimmed());
    const bool first = m_index == 0;
    // On the first step of a new shop, Back leads back to the shop list because back() cancels
    // there.
    m_back->setText(first && m_mode == WizardMode::NewShop ? text("wizBackToShops")
                                                           : text("wizBack"));
    const bool last = step() == Step::Summary;
    // While busy, Next keeps its "saving" text.
    if (!m_busy)
        m_next->setText(last
                            ? text(m_mode == WizardMode::NewShop ? "wizOpenShop" : "wizSaveChanges")
                            : text("wizNext"));
    m_problem->clear();
    if (step() == Step::Pin) {
        // Arriving at the PIN step clears a half-typed pad unless the PIN is already set, in which
        // case the filled dots stay.
        if (!m_pinSet) m_pad->clear();
        showPinStage();
    }
    focusStep();
}

void SetupWizard::focusStep() {
    // Next is the fallback focus, including on the summary.
    QWidget* target = m_next;
    switch (step()) {
        case Step::Language: {
            const QString code = qs(app::text::languageCode(m_ui.language.get()));
            // The focus goes to the current language's card, found by its object name.
            if (auto* card = m_pages->currentWidget()->findChild<QWidget*>("lang-" + code))
                target = card;
            break;
        }
        case Step::Shop:
            target = m_pages->currentWidget()->findChild<QWidget*>("shopName");
            break;
        case Step::Owner:
            target = m_pages->currentWidget()->findChild<QWidget*>("ownerName");
            break;
        case Step::Pin:
            target = m_pad;
            break;
        case Step::Gst:
            target = m_gstin;
            break;
        case Step::Type:
            target = m_typeSearch;
            break;
        case Step::Summary:
            break;
    }
    // findChild may find nothing, so the focus is set only when there is a target.
    if (target) target->setFocus();
}

QLabel* SetupWizard::fieldProblem(QWidget* page, const char* name) {
    // The label starts hidden, in the bad tone, until showFieldProblem gives it text.
    QLabel* label = plainLabel("", page, name);
    shell::setTone(label, shell::Tone::Bad);
    label->setVisible(false);
    return label;
}

void SetupWizard::showFieldProblem(QLabel* label, QWidget* input, const QString& problem) {
    // An empty problem hides the label and returns the input to the normal tone. A null input
    // leaves every tone as it is.
    if (!label) return;
    label->setText(problem);
    label->setVisible(!problem.isEmpty());
    if (input) shell::setTone(input, problem.isEmpty() ? shell::Tone::Normal : shell::Tone::Bad);
}

// Returns whether Next may leave the current step, and shows what is missing when it may not.
bool SetupWizard::stepReady() {
    switch (step()) {
        case Step::Shop:
            if (!trimmed(m_answers.shopName).empty()) return true;
            showFieldProblem(m_shopNameProblem, m_shopName, text("shopNameMissing"));
            return false;
        case Step::Owner:
            if (!trimmed(m_answers.ownerName).empty()) return true;
            showFieldProblem(m_ownerNameProblem, m_ownerName, text("ownerNameMissing"));
            return false;
        case Step::Pin:
            // The PIN step has no message of its own; the pad already shows each stage.
            return m_pinSet;
        case Step::Gst: {
            // An empty GSTIN is allowed, but a state must always be known. Both are checked before
            // returning, so both problems show at once.
            const bool gstinOk = m_answers.gstin.empty() || app::tax::validateGstin(m_answers.gstin).valid();
            if (!gstinOk) showGstinStatus(true);  // the field says what is wrong
            const bool stateOk = app::tax::findState(m_answers.stateCode).has_value();
            if (!stateOk) showFieldProblem(m_stateProblem, nullptr, text("stateMissing"));
            return gstinOk && stateOk;
        }
        case Step::Type:
            if (!m_answers.mainType.empty()) return true;
            showFieldProblem(m_typeProblem, nullptr, text("typeMissing"));
            return false;
        case Step::Language:
        case Step::Summary:
            break;
    }
    return true;
}

void SetupWizard::next() {
    if (m_busy) return;
    if (!stepReady()) return;
    // On the summary, Next saves instead of advancing.
    if (step() == Step::Summary) return finish();
    ++m_index;
    showStep();
}

void SetupWizard::back() {
    if (m_busy) return;
    // On the first step, Back cancels the wizard.
    if (m_index == 0) return cancel();
    --m_index;
    showStep();
}

void SetupWizard::cancel() {
    // Nothing is cancelled while a save is running. Without a cancel hook, nothing happens.
    if (m_busy) return;
    if (m_hooks.cancel) m_hooks.cancel();
}

void SetupWizard::setBusy(bool busy) {
    // Busy disables all three buttons, so no step change or cancel starts while the finish hook
    // runs.
    m_busy = busy;
    m_next->setEnabled(!busy);
    m_back->setEnabled(!busy);
    m_close->setEnabled(!busy);
    m_next->setText(busy ? text("wizSaving")
                         : text(m_mode == WizardMode::NewShop ? "wizOpenShop" : "wizSaveChanges"));
}

void SetupWizard::finish() {
    setBusy(true);
    // A trimmed copy is handed on; m_answers keeps what the user typed, in case the save fails and
    // the user keeps editing.
    SetupAnswers a = m_answers;
    a.shopName = trimmed(a.shopName);
    a.nameLocal = trimmed(a.nameLocal);
    a.ownerName = trimmed(a.ownerName);
    a.phone = trimmed(a.phone);
    // An invalid GSTIN is not passed on.
    if (!app::tax::validateGstin(a.gstin).valid()) a.gstin.clear();
    QPointer<SetupWizard> self(this);
    // Later, so the busy button is drawn before the work starts.
    QTimer::singleShot(0, this, [self, a] {
        auto* const me = self.data();
        if (!me) return;
        // The completion callback checks whether the wizard still exists, then clears busy and
        // shows any error in the problem line.
        me->m_hooks.finish(a, [self](std::exception_ptr error) {
            auto* const wizard = self.data();
            if (!wizard) return;
            wizard->setBusy(false);
            if (error) wizard->m_problem->setText(wizard->m_ui.errorText(error));
        });
    });
}

void SetupWizard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the wizard is shown, the current step's field gets the focus.
    focusStep();
}

bool SetupWizard::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the whole application, so it skips every object that is not this
    // wizard or one of its widgets.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) return false;
    // A double click on a language card runs its Enter action, which chooses the language and
    // moves on.
    if (event->type() == QEvent::MouseButtonDblClick && widget->objectName().startsWith("lang-")) {
        if (auto it = m_enter.find(widget); it != m_enter.end()) {
            // The action is copied before it runs because it may rebuild the pages and clear
            // m_enter.
            const auto action = it->second;
            action();
            return true;
        }
    }
    // Keys are taken only while the wizard is visible. Ctrl and Alt combinations pass through to
    // their shortcuts.
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    // Space on the type list chooses the current item, like Enter.
    if (key->key() == Qt::Key_Space && focus == m_types && widget == m_types) {
        m_enter[m_types]();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // Esc always acts as Back, which cancels on the first step and does nothing while busy.
        back();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter is swallowed while a save runs, so it reaches neither the wizard nor the shell.
    if (m_busy) return true;
    // A widget with its own Enter action runs it. A focused button is clicked. Anything else moves
    // to the next step.
    if (auto it = m_enter.find(focus); it != m_enter.end()) {
        const auto action = it->second;  // the action may rebuild the pages
        action();
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
        button->click();
        return true;
    }
    // The PIN pad takes digits only; Enter there is no Next.
    if (step() != Step::Pin) next();
    // Every Enter is consumed here, so the shell never sees it while the wizard shows.
    return true;
}

}  // namespace features::setup
