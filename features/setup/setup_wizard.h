#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/search/search_index.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace shell {
class PinPad;
}

namespace features::setup {

// The answers of the wizard; the PIN lives only here and in the PIN pad.
struct SetupAnswers {
    std::string shopName;
    std::string nameLocal;
    std::string ownerName;
    std::string phone;
    std::string gstin;      // as typed: upper case, letters and digits only
    std::string stateCode;  // two digits, empty until chosen
    std::string mainType;
    std::vector<std::string> alsoSells;
    std::string pin;
};

enum class WizardMode { NewShop, EditShop };

enum class Step { Language, Shop, Owner, Pin, Gst, Type, Summary };

// The steps of a mode, in order.
std::vector<Step> stepsOf(WizardMode mode);

// State code preset by a language: the state where most of its readers live.
std::string statePresetFor(app::text::Language language);

struct WizardHooks {
    // Saves the answers; calls `done` on the UI thread with nothing on
    // success or the failure, which the wizard shows on the step.
    std::function<void(const SetupAnswers&, std::function<void(std::exception_ptr)> done)> finish;
    // Leaves without saving (Esc or Back on the first step, "Back to shops").
    std::function<void()> cancel;
    // Opens the practice shop instead (new shop only); throws on failure.
    std::function<void()> practice;
};

// The questions that set up a new shop, or (shortened) edit the open one.
// Enter moves on, Esc goes back; the answers survive a change of language,
// which rebuilds every text at once.
class SetupWizard : public QWidget {
    Q_OBJECT
public:
    SetupWizard(const shell::UiContext& ui, WizardMode mode, SetupAnswers answers,
                WizardHooks hooks, QWidget* parent = nullptr);
    ~SetupWizard() override;

    const SetupAnswers& answers() const { return m_answers; }
    Step step() const { return m_steps[m_index]; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildLanguage();
    QWidget* buildShop();
    QWidget* buildOwner();
    QWidget* buildPin();
    QWidget* buildGst();
    QWidget* buildType();
    QWidget* buildSummary();
    void showStep();
    void focusStep();
    void next();
    void back();
    void cancel();
    // Whether the step may be left; when not, each field that stops it says
    // why right under itself.
    bool stepReady();
    QLabel* fieldProblem(QWidget* page, const char* name);
    // Shows (or, with an empty text, clears) a field's problem under it and
    // marks the input; a corrected field clears its own at once.
    void showFieldProblem(QLabel* label, QWidget* input, const QString& problem);
    void chooseLanguage(app::text::Language language, bool moveOn);
    void pinEntered(const QString& pin);
    void restartPin();
    void showPinStage();
    void gstinEdited(const QString& text);
    void showGstinStatus(bool onNext);
    void fillStates();
    void chooseState(const std::string& code);
    void fillTypes();
    void chooseType(const std::string& id);
    void showTypeTab();
    void refreshSummary();
    void finish();
    void setBusy(bool busy);
    QString text(std::string_view key, const app::TextArgs& args = {}) const;
    QString typeName(std::string_view id) const;
    void onEnter(QWidget* widget, std::function<void()> action);

    shell::UiContext m_ui;
    WizardMode m_mode;
    SetupAnswers m_answers;
    WizardHooks m_hooks;
    std::vector<Step> m_steps;
    std::size_t m_index = 0;
    bool m_busy = false;

    // The PIN step: the first PIN while the second is asked; whether it is set.
    QString m_firstPin;
    bool m_pinSet = false;
    // The state came from the language, not from the user: another language may change it.
    bool m_stateFromLanguage = false;

    // The type step.
    bool m_alsoTab = false;
    std::string m_group;  // empty: all
    app::search::SearchIndex m_typeIndex;

    QLabel* m_stepLabel = nullptr;
    QLabel* m_dots = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_problem = nullptr;  // what went wrong with the whole step, such as a failed save
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    std::map<QWidget*, std::function<void()>> m_enter;

    shell::PinPad* m_pad = nullptr;
    QLineEdit* m_shopName = nullptr;
    QLabel* m_shopNameProblem = nullptr;
    QLineEdit* m_ownerName = nullptr;
    QLabel* m_ownerNameProblem = nullptr;
    QLabel* m_pinTitle = nullptr;
    QLabel* m_pinBody = nullptr;
    QPushButton* m_pinRestart = nullptr;
    QLineEdit* m_gstin = nullptr;
    QLabel* m_gstinStatus = nullptr;
    QLabel* m_stateHint = nullptr;
    QLineEdit* m_stateSearch = nullptr;
    QListWidget* m_states = nullptr;
    QLabel* m_stateProblem = nullptr;
    QTabBar* m_typeTabs = nullptr;
    QLabel* m_typeBody = nullptr;
    QLineEdit* m_typeSearch = nullptr;
    QListWidget* m_types = nullptr;
    QLabel* m_typeNoMatch = nullptr;
    QLabel* m_typeProblem = nullptr;
    std::function<void()> m_unlistenLanguage;
};

}  // namespace features::setup
