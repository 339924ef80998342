#include "features/setup/routes.h"

#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include "app/company/company_record.h"
#include "app/company/shop_profiles.h"
#include "app/core/json.h"
#include "features/setup/setup_wizard.h"
#include "shell/live_query.h"

namespace features::setup {

namespace {

using app::books::Lifecycle;

// Waits for the open shop's row, then shows the wizard filled from it.
class EditShopScreen : public QWidget {
public:
    EditShopScreen(const shell::ScreenContext& context, Lifecycle& lifecycle)
        : m_ui(context.ui), m_nav(context.nav), m_life(lifecycle) {
        setObjectName("setupEditScreen");
        new QVBoxLayout(this);
        QPointer<EditShopScreen> self(this);
        m_ui.current.get()->run(
            [](app::db::Session& s) {
                const auto r = s.select(R"(
                    SELECT name, name_local, gstin, state_code, phone, shop_type, also_sells
                    FROM company
                    WHERE id = 1)");
                if (r.empty()) throw std::runtime_error("the book has no company");
                SetupAnswers a;
                a.shopName = r[0]["name"].toText();
                a.nameLocal = r[0]["name_local"].textOr("");
                a.gstin = r[0]["gstin"].textOr("");
                a.stateCode = r[0]["state_code"].toText();
                a.phone = r[0]["phone"].textOr("");
                a.mainType = r[0]["shop_type"].textOr("");
                // A list that is not readable, or ids no longer known, are simply left out.
                const auto also =
                    app::decodeJson(r[0]["also_sells"].optText(), nlohmann::json::array());
                std::vector<std::string> ids;
                if (also.is_array())
                    for (const auto& id : also)
                        if (id.is_string()) ids.push_back(id.get<std::string>());
                a.alsoSells = app::company::keptAlsoSells(a.mainType, ids);
                return a;
            },
            [self](std::future<SetupAnswers>&& f) {
                auto result = std::make_shared<std::future<SetupAnswers>>(std::move(f));
                shell::postToUi([self, result] {
                    if (auto* const m = self.data()) m->loaded(*result);
                });
            });
    }

private:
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
        const std::int64_t userId = m_life.user() ? m_life.user()->id : 0;
        const auto appId = m_life.company() ? m_life.company()->id : std::nullopt;
        const app::Clock& clock = m_ui.clock;
        QPointer<EditShopScreen> self(this);
        const auto back = [self, done, name = a.shopName](std::exception_ptr error) {
            shell::postToUi([self, done, error, name] {
                auto* const me = self.data();
                if (!me) return;
                done(error);
                if (error) return;
                me->m_life.companyRenamed(name);
                me->m_nav.back();
            });
        };
        m_ui.current.get()->run(
            [a, userId, &clock](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) {
                    app::users::requirePermission(tx, userId, "settings.manage");
                    app::company::updateCompanyIdentity(
                        tx, {a.shopName, a.nameLocal, a.gstin, a.stateCode, a.phone}, clock);
                    app::company::applyShopType(tx, a.mainType, a.alsoSells,
                                                app::company::Exact::No, clock);
                });
            },
            [self, back, appId, name = a.shopName](std::future<void>&& f) {
                try {
                    f.get();
                } catch (...) {
                    return back(std::current_exception());
                }
                // The practice book has no row in the app book.
                if (!appId) return back(nullptr);
                shell::postToUi([self, back, appId, name] {
                    auto* const me = self.data();
                    if (!me || !me->m_life.appBook()) return back(nullptr);
                    me->m_life.appBook()->run(
                        [id = *appId, name](app::db::Session& s) {
                            app::books::renameCompany(s, id, name);
                        },
                        [back](std::future<void>&& r) {
                            try {
                                r.get();
                                back(nullptr);
                            } catch (...) {
                                back(std::current_exception());
                            }
                        });
                });
            });
    }

    shell::UiContext m_ui;
    shell::Navigator& m_nav;
    Lifecycle& m_life;
};

}  // namespace

void registerRoutes(shell::ScreenRegistry& registry, Lifecycle& lifecycle) {
    registry.addScreen(
        "settings.setup",
        [&lifecycle](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
            return new EditShopScreen(c, lifecycle);
        });
}

QWidget* newShopWizard(const shell::SetupHost& host, QWidget* parent) {
    Lifecycle& life = host.lifecycle;
    const shell::UiContext ui = host.ui;
    const auto phaseChanged = host.phaseChanged;
    WizardHooks hooks;
    hooks.cancel = [&life, phaseChanged] {
        life.cancelSetup();
        phaseChanged();
    };
    hooks.practice = [&life, phaseChanged] {
        life.openPractice(app::books::Reset::No);
        phaseChanged();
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
        d.localName = app::company::localNames(ui.language.texts(), ui.language.get());
        const app::Clock& clock = ui.clock;
        const std::size_t shopsBefore = life.companies().size();
        try {
            life.finishSetup(d, [main = a.mainType, also = a.alsoSells, &clock](app::db::Tx& tx) {
                app::company::applyShopType(tx, main, also, app::company::Exact::No, clock);
            });
        } catch (...) {
            const auto error = std::current_exception();
            if (life.companies().size() > shopsBefore) {
                // The shop was made but would not open: trying again here would
                // make a second one, so go to the list, where it now stands.
                QMessageBox::warning(parent, QStringLiteral("Tarlo"), ui.errorText(error));
                life.cancelSetup();
                phaseChanged();
                return;
            }
            return done(error);
        }
        done(nullptr);
        phaseChanged();
    };
    return new SetupWizard(ui, WizardMode::NewShop, SetupAnswers{}, std::move(hooks), parent);
}

}  // namespace features::setup
