#include "features/settings/settings_screen.h"

#include <QCheckBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/safety/activity_log.h"
#include "app/text/language.h"
#include "features/safety/widgets.h"
#include "features/settings/users_section.h"
#include "shell/dialogs.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/navigation.h"

namespace features::settings {

using namespace features::safety;

const std::vector<std::string>& SettingsScreen::sections() {
    static const std::vector<std::string> list{"users", "language", "safety"};
    return list;
}

const char* SettingsScreen::sectionTitleKey(const std::string& id) {
    if (id == "users") return "usersTitle";
    if (id == "language") return "languageTitle";
    return "safetyTitle";
}

SettingsScreen::SettingsScreen(const shell::ScreenContext& context, Services& services, const std::string& section,
                               QWidget* parent)
    : QWidget(parent), m_ctx(context), m_services(services) {
    setObjectName("settingsScreen");
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName("settingsSections");
    m_list->setMaximumWidth(240);
    m_pages = new QStackedWidget(this);
    for (const auto& id : sections()) {
        auto* item = new QListWidgetItem(safetyText(m_ctx.ui, sectionTitleKey(id)), m_list);
        item->setData(Qt::UserRole, QString::fromStdString(id));
        QWidget* page = id == "users"      ? static_cast<QWidget*>(new UsersSection(m_ctx, m_services, m_pages))
                        : id == "language" ? buildLanguage()
                                           : buildSafety();
        m_pages->addWidget(page);
    }
    layout->addWidget(m_list);
    layout->addWidget(m_pages, 1);
    connect(m_list, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_list->installEventFilter(this);
    const auto& all = sections();
    const auto at = std::find(all.begin(), all.end(), section);
    m_list->setCurrentRow(at == all.end() ? 0 : static_cast<int>(at - all.begin()));
    setFocusProxy(m_list);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int n = m_list->count();
        if (n > 0 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Up from the first and Down from the last wrap around.
            const int step = key->key() == Qt::Key_Up ? -1 : 1;
            m_list->setCurrentRow((m_list->currentRow() + step + n) % n);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* SettingsScreen::buildLanguage() {
    const auto& ui = m_ctx.ui;
    auto* page = new QWidget(m_pages);
    page->setObjectName("languageSection");
    auto* l = new QVBoxLayout(page);
    l->addWidget(heading(safetyText(ui, "languageTitle"), page, shell::TextRole::Title));
    l->addWidget(plainLabel(safetyText(ui, "languageBody"), page));
    auto* grid = new QGridLayout;
    shell::spaceLayout(grid, 0, 2);
    const app::text::Language current = ui.language.get();
    int i = 0;
    for (const auto& info : app::text::languages()) {
        const QString native = QString::fromUtf8(info.nativeName.data(), qsizetype(info.nativeName.size()));
        const QString english = QString::fromUtf8(info.englishName.data(), qsizetype(info.englishName.size()));
        auto* card = new shell::CardButton(native, native == english ? QString() : english, page);
        card->setObjectName(QString("lang-") + QString::fromUtf8(info.code.data(), qsizetype(info.code.size())));
        card->setCheckable(true);
        card->setChecked(info.language == current);
        const app::text::Language language = info.language;
        const std::string name(info.englishName);
        connect(card, &QPushButton::clicked, this, [this, language, name] {
            if (language == m_ctx.ui.language.get()) return;
            if (m_ctx.user) {
                const app::safety::ActivityEntry entry{m_ctx.user->id, "settings.language", "", std::nullopt, name,
                                                       std::nullopt};
                // The screen is drawn again in the new language before the
                // line is written; a line the log could not take never stops
                // the change, so nothing waits for the answer.
                shell::onCurrentBook<void>(
                    m_ctx.ui.current, nullptr,
                    [entry, &clock = m_ctx.ui.clock](app::db::Session& s) {
                        app::safety::logActivity(s, entry, clock);
                    },
                    [](std::future<void>&) {});
            }
            m_ctx.ui.language.set(language);  // every screen is drawn again in it
        });
        grid->addWidget(card, i / 3, i % 3);
        ++i;
    }
    l->addLayout(grid);
    l->addStretch();
    return page;
}

QWidget* SettingsScreen::buildSafety() {
    const auto& ui = m_ctx.ui;
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName("safetySection");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* l = new QVBoxLayout(page);
    scroll->setWidget(page);
    l->addWidget(heading(safetyText(ui, "safetyTitle"), page, shell::TextRole::Title));
    l->addWidget(plainLabel(safetyText(ui, "safetyBody"), page));

    struct Link {
        const char* route;
        const char* title;
        const char* body;
    };
    const Link links[] = {
        {"safety.backup", "linkBackup", "linkBackupBody"},     {"safety.trash", "linkTrash", "linkTrashBody"},
        {"safety.activity", "linkActivity", "linkActivityBody"}, {"safety.check", "linkCheck", "linkCheckBody"},
        {"safety.devices", "linkDevices", "linkDevicesBody"},  {"settings.staff", "linkStaff", "linkStaffBody"},
    };
    shell::Navigator* nav = &m_ctx.nav;
    for (const auto& link : links) {
        // A screen this program does not have yet is not offered.
        const shell::ScreenInfo* info = m_ctx.registry.find(link.route);
        if (!info || !info->create) continue;
        auto* b = new shell::CardButton(safetyText(ui, link.title), safetyText(ui, link.body), page);
        b->setObjectName(QString("link-") + link.route);
        const std::string route = link.route;
        connect(b, &QPushButton::clicked, this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
        l->addWidget(b);
    }

    const auto company = m_services.lifecycle.company();
    auto* practice = card(page, "practiceShopCard");
    practice->layout()->addWidget(heading(safetyText(ui, "practiceTitle"), practice, shell::TextRole::Heading));
    practice->layout()->addWidget(plainLabel(safetyText(ui, "practiceShopBody"), practice));
    auto* row = new QHBoxLayout;
    if (!company || !company->practice) {
        auto* open = new QPushButton(safetyText(ui, "openPractice"), practice);
        open->setObjectName("openPractice");
        connect(open, &QPushButton::clicked, this, [this, &ui] {
            if (!shell::confirm(this, safetyText(ui, "openPracticeAsk"), safetyText(ui, "openPracticeBody"),
                                safetyText(ui, "openPractice"), safetyText(ui, "cancel"), "openPracticeAsk"))
                return;
            auto phaseChanged = m_services.phaseChanged;
            m_services.lifecycle.openPractice(app::books::Reset::No, [phaseChanged, ui](std::exception_ptr error) {
                // This screen goes with the shop it belonged to; the words go to the window.
                if (error) shell::tell(QApplication::activeWindow(), safetyText(ui, "practiceTitle"), ui.errorText(error));
                if (phaseChanged) phaseChanged();
            });
            if (phaseChanged) phaseChanged();
        });
        row->addWidget(open);
    }
    if (const auto* setup = m_ctx.registry.find("settings.setup"); setup && setup->create) {
        auto* again = new QPushButton(safetyText(ui, "runSetupAgain"), practice);
        again->setObjectName("runSetupAgain");
        connect(again, &QPushButton::clicked, this, [nav] { nav->go({"settings.setup", nlohmann::json::object()}); });
        row->addWidget(again);
    }
    row->addStretch();
    static_cast<QVBoxLayout*>(practice->layout())->addLayout(row);
    l->addWidget(practice);

    auto* more = card(page, "morePcsCard");
    more->layout()->addWidget(heading(safetyText(ui, "morePcsTitle"), more, shell::TextRole::Heading));
    more->layout()->addWidget(plainLabel(safetyText(ui, "morePcsLead"), more));
    more->layout()->addWidget(plainLabel(safetyText(ui, "morePcsBody"), more));
    for (const char* key : {"morePcs", "phoneWifi", "phoneAttendance"}) {
        auto* off = new QCheckBox(safetyText(ui, key) + " · " + safetyText(ui, "comingSoon"), more);
        off->setEnabled(false);
        off->setChecked(false);
        more->layout()->addWidget(off);
    }
    l->addWidget(more);
    l->addStretch();
    return scroll;
}

}  // namespace features::settings
