/*
 * Registers the screen that edits the open shop's details, and builds the wizard that sets up a
 * new shop. The edit screen reads the company row on the book's worker and fills a SetupWizard
 * with it. On finish it saves identity and shop type in one transaction, then renames the shop in
 * the app book when it has an entry there, and finally tells the lifecycle and goes back. The
 * new-shop wizard hands its answers to the lifecycle's finishSetup and reports each change of
 * phase to the host through phaseChanged.
 */
#include "features/setup/routes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include "app/company/company_record.h"
#include "app/company/shop_profiles.h"
#include "features/setup/setup_wizard.h"
#include "shell/async.h"
#include "shell/dialogs.h"

namespace features::setup {

namespace {

using app::books::Lifecycle;

// Waits for the open shop's row, then shows the wizard filled from it.
class EditShopScreen : public QWidget {
public:
    // Starts with an empty layout; loaded fills it with either the wizard or an error label once
    // the read answers.
    EditShopScreen(const shell::ScreenContext& context, Lifecycle& lifecycle)
        : m_ui(context.ui), m_nav(context.nav), m_user(context.user), m_life(lifecycle) {
        setObjectName("setupEditScreen");
        new QVBoxLayout(this);
        shell::onCurrentBook<SetupAnswers>(
            m_ui.current, this,
            [](app::db::Session& s) {
                const auto c = app::company::readCompany(s);
                SetupAnswers a;
                a.shopName = c.name;
                a.nameLocal = c.nameLocal;
                a.gstin = c.gstin;
                a.stateCode = c.stateCode;
                a.phone = c.phone;
                a.mainType = c.shopType;
                a.alsoSells = c.alsoSells;
                return a;
            },
            [this](std::future<SetupAnswers>& result) { loaded(result); });
    }

private:
    // If the read fails, only a plain-text error label is shown, with no wizard and so nothing to
    // save.
    void loaded(std::future<SetupAnswers>& result) {
        SetupAnswers answers;
        try {
            answers = result.get();
        } catch (...) {
            auto* failure = new QLabel(m_ui.errorText(std::current_exception()), this);
            failure->setTextFormat(Qt::PlainText);
            layout()->addWidget(failure);
            return;
        }
        WizardHooks hooks;
        hooks.cancel = [nav = &m_nav] {
            nav->back();
        };
        hooks.finish = [this](const SetupAnswers& a, std::function<void(std::exception_ptr)> done) {
            save(a, std::move(done));
        };
        auto* wizard =
            new SetupWizard(m_ui, WizardMode::EditShop, std::move(answers), std::move(hooks), this);
        layout()->addWidget(wizard);  // it puts the focus on its first box when shown
    }

    // The company row and the shop type in one transaction, then the picker's
    // name in the app book, then back.
    void save(const SetupAnswers& a, std::function<void(std::exception_ptr)> done) {
        // Uses 0 when no user is carried, and the permission check inside the transaction then
        // decides.
        const std::int64_t userId = m_user ? m_user->id : 0;
        // The id of the shop's entry in the app book, when the lifecycle has one.
        const auto appId = m_life.company() ? m_life.company()->id : std::nullopt;
        shell::onCurrentBook<void>(
            m_ui.current, this,
            [a, userId, &clock = m_ui.clock](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) {
                    app::users::requirePermission(tx, userId, "settings.manage");
                    app::company::updateCompanyIdentity(
                        tx, {a.shopName, a.nameLocal, a.gstin, a.stateCode, a.phone}, clock);
                    app::company::applyShopType(tx, a.mainType, a.alsoSells, app::company::Exact::No, clock);
                });
            },
            [this, done, appId, name = a.shopName](std::future<void>& result) {
                try {
                    result.get();
                } catch (...) {
                    // A failed save is passed to the wizard through done, and the screen stays
                    // open.
                    return done(std::current_exception());
                }
                // The practice book has no row in the app book.
                if (!appId || !m_life.appBook()) return finished(done, name, nullptr);
                // This second step runs on a different book after the first commit. Its failure
                // still reaches finished, although the company row is already saved by then.
                shell::onBook<void>(
                    m_life.appBook(), this,
                    [id = *appId, name](app::db::Session& s) { app::books::renameCompany(s, id, name); },
                    [this, done, name](std::future<void>& renamed) {
                        try {
                            renamed.get();
                            finished(done, name, nullptr);
                        } catch (...) {
                            finished(done, name, std::current_exception());
                        }
                    });
            });
    }

    // done runs first so the wizard learns the outcome; only on success does the lifecycle get the
    // new name and the screen go back.
    void finished(const std::function<void(std::exception_ptr)>& done, const std::string& name,
                  std::exception_ptr error) {
        done(error);
        if (error) return;
        m_life.companyRenamed(name);
        m_nav.back();
    }

    shell::UiContext m_ui;
    shell::Navigator& m_nav;
    std::optional<app::users::User> m_user;
    Lifecycle& m_life;
};

}  // namespace

// Each visit to settings.setup builds a fresh EditShopScreen; the lifecycle is captured by
// reference.
void registerRoutes(shell::ScreenRegistry& registry, Lifecycle& lifecycle) {
    registry.addScreen(
        "settings.setup",
        [&lifecycle](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
            return new EditShopScreen(c, lifecycle);
        });
}

// Copies ui and phaseChanged out of the host, so the hooks do not keep the host; the lifecycle is
// held by reference.
QWidget* newShopWizard(const shell::SetupHost& host, QWidget* parent) {
    Lifecycle& life = host.lifecycle;
    const shell::UiContext ui = host.ui;
    const auto phaseChanged = host.phaseChanged;
    WizardHooks hooks;
    hooks.cancel = [&life, phaseChanged] {
        life.cancelSetup();
        phaseChanged();
    };
    hooks.practice = [&life, phaseChanged, ui] {
        // Opens the practice book without resetting it. An error is shown in a message box, and
        // phaseChanged runs either way.
        life.openPractice(app::books::Reset::No, [phaseChanged, ui](std::exception_ptr error) {
            if (error) shell::tell(QApplication::activeWindow(), QStringLiteral("Tarlo"), ui.errorText(error));
            phaseChanged();
        });
    };
    hooks.finish = [&life, ui, phaseChanged, parent](const SetupAnswers& a,
                                                     std::function<void(std::exception_ptr)> done) {
        app::company::CompanyDetails d;
        d.name = a.shopName;
        d.nameLocal = a.nameLocal;
        d.gstin = a.gstin;
        d.stateCode = a.stateCode;
        d.phone = a.phone;
        d.shopType = a.mainType;
        d.ownerName = a.ownerName;
        d.ownerPin = a.pin;
        // The local names come from the current language's texts.
        d.localName = app::company::localNames(ui.language.texts(), ui.language.get());
        // The shop count before setup tells a failed create apart from a shop that was created but
        // did not open.
        const std::size_t shopsBefore = life.companies().size();
        QPointer<QWidget> guard(parent);
        life.finishSetup(
            d,
            [main = a.mainType, also = a.alsoSells, &clock = ui.clock](app::db::Tx& tx) {
                app::company::applyShopType(tx, main, also, app::company::Exact::No, clock);
            },
            [&life, ui, phaseChanged, guard, done, shopsBefore](std::exception_ptr error) {
                if (!error) {
                    done(nullptr);
                    phaseChanged();
                    return;
                }
                if (life.companies().size() > shopsBefore) {
                    // The shop was made but would not open: trying again here would
                    // make a second one, so go to the list, where it now stands.
                    shell::tell(guard, QStringLiteral("Tarlo"), ui.errorText(error));
                    life.cancelSetup();
                    phaseChanged();
                    return;
                }
                // No shop was created, so the wizard gets the error and can try again.
                done(error);
            });
    };
    return new SetupWizard(ui, WizardMode::NewShop, SetupAnswers{}, std::move(hooks), parent);
}

}  // namespace features::setup
