/*
 * Builds the settings screen: a section list on the left and a stack of pages on the right, one
 * page per entry of sections(), kept in step by index. The constructor builds every page up front
 * and opens at the requested section. An event filter on the list makes Up and Down wrap around.
 * The users and branches pages host their own section widgets in scroll areas. The language and
 * safety pages are assembled here from card buttons, with safety links offered only for routes the
 * registry can create, plus a practice-shop card and disabled options marked as coming soon.
 */
#include "features/settings/settings_screen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/safety/widgets.h"
#include "features/settings/places_section.h"
#include "features/settings/users_section.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/language_choice.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"

namespace features::settings {

using namespace features::safety;

// This order is the index mapping for both the list rows and the stacked pages, and also the order
// of the Go-to entries.
const std::vector<std::string>& SettingsScreen::sections() {
    static const std::vector<std::string> list{"users", "branches", "language", "safety"};
    return list;
}

// Only "branches" takes its title from the "settings" namespace; every other id, unknown ones
// included, reads from "safety".
const char* SettingsScreen::sectionTitleNamespace(const std::string& id) {
    return id == "branches" ? "settings" : "safety";
}

const char* SettingsScreen::sectionTitleKey(const std::string& id) {
    if (id == "users") return "usersTitle";
    if (id == "branches") return "placesTitle";
    if (id == "language") return "languageTitle";
    // Any id other than the first three, including an unknown one, falls back to the safety title.
    return "safetyTitle";
}

SettingsScreen::SettingsScreen(const shell::ScreenContext& context, Services& services, const std::string& section,
                               QWidget* parent)
    : QWidget(parent), m_ctx(context), m_services(services) {
    setObjectName("settingsScreen");
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName("settingsSections");
    m_list->setMaximumWidth(shell::space(60));
    m_pages = new QStackedWidget(this);
    // Each page is added right after its list item, so row i always shows page i; the connect
    // below depends on that.
    for (const auto& id : sections()) {
        auto* item = new QListWidgetItem(m_ctx.ui.text(sectionTitleNamespace(id), sectionTitleKey(id)), m_list);
        item->setData(Qt::UserRole, QString::fromStdString(id));
        // Any id other than the first three gets the safety page.
        QWidget* page = id == "users"      ? buildUsers()
                        : id == "branches" ? buildPlaces()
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
    // For example, "language" sits at index 2 and picks row 2, while an empty or unknown section
    // picks row 0. Setting the row after the connect lets the signal show the matching page.
    m_list->setCurrentRow(at == all.end() ? 0 : static_cast<int>(at - all.begin()));
    // Focusing the screen lands on the section list.
    setFocusProxy(m_list);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int n = m_list->count();
        if (n > 0 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Up from the first and Down from the last wrap around.
            const int step = key->key() == Qt::Key_Up ? -1 : 1;
            // With four sections, Up on row 0 gives (0-1+4)%4 = 3, the last row, and Down on row 3
            // gives (3+1+4)%4 = 0. Returning true keeps the list from moving a second time.
            m_list->setCurrentRow((m_list->currentRow() + step + n) % n);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QScrollArea* SettingsScreen::scrollingPage(const char* name) {
    // A section scrolls rather than squeezes at a big text scale on a small screen.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(name);
    // Lets the inner page stretch to the scroll area's width, so that it scrolls only vertically
    // when it is too tall.
    scroll->setWidgetResizable(true);
    return scroll;
}

// Hands back the scroll area through scroll, which is what goes into the stack. It hands back the
// inner page through page, which callers use as the parent for the widgets they add.
QVBoxLayout* SettingsScreen::titledPage(const char* name, const char* titleKey, const char* bodyKey,
                                        QScrollArea*& scroll, QWidget*& page) {
    scroll = scrollingPage(name);
    page = new QWidget(scroll);
    auto* l = new QVBoxLayout(page);
    scroll->setWidget(page);
    l->addWidget(heading(safetyText(m_ctx.ui, titleKey), page, shell::TextRole::Title));
    l->addWidget(plainLabel(safetyText(m_ctx.ui, bodyKey), page));
    return l;
}

QWidget* SettingsScreen::buildUsers() {
    auto* scroll = scrollingPage("usersScroll");
    auto* users = new UsersSection(m_ctx, m_services, scroll);
    scroll->setWidget(users);
    // Moving focus to this page passes it on to the section widget.
    scroll->setFocusProxy(users);
    return scroll;
}

QWidget* SettingsScreen::buildPlaces() {
    auto* scroll = scrollingPage("branchesScroll");
    auto* places = new PlacesSection(m_ctx, scroll);
    scroll->setWidget(places);
    scroll->setFocusProxy(places);
    return scroll;
}

QWidget* SettingsScreen::buildLanguage() {
    const auto& ui = m_ctx.ui;
    QScrollArea* scroll = nullptr;
    QWidget* page = nullptr;
    // Both scroll and page are filled in by titledPage.
    QVBoxLayout* l = titledPage("languageSection", "languageTitle", "languageBody", scroll, page);
    auto* grid = new QGridLayout;
    int n = 0;
    for (const auto& info : app::text::languages()) {
        auto* b = new shell::CardButton(QString::fromUtf8(info.nativeName.data(), qsizetype(info.nativeName.size())),
                                        QString::fromUtf8(info.englishName.data(), qsizetype(info.englishName.size())),
                                        page);
        b->setObjectName(QString("language-") + QString::fromUtf8(info.code.data(), qsizetype(info.code.size())));
        b->setCheckable(true);
        // Only the language now in use starts checked.
        b->setChecked(info.language == ui.language.get());
        const auto language = info.language;
        connect(b, &QPushButton::clicked, this, [this, language] {
            // Back on this section once the window is built again in the new language.
            m_ctx.nav.replace({"settings.home", {{"section", "language"}}});
            shell::chooseLanguage(m_ctx.ui, m_ctx.user, language);
        });
        // Two columns: button n goes to row n/2, column n%2, so the fifth (n = 4) lands at row 2,
        // column 0.
        grid->addWidget(b, n / 2, n % 2);
        ++n;
    }
    l->addLayout(grid);
    l->addStretch();
    return scroll;
}

QWidget* SettingsScreen::buildSafety() {
    const auto& ui = m_ctx.ui;
    QScrollArea* scroll = nullptr;
    QWidget* page = nullptr;
    QVBoxLayout* l = titledPage("safetySection", "safetyTitle", "safetyBody", scroll, page);

    struct Link {
        const char* route;
        const char* title;
        const char* body;
        const char* icon;
    };
    const Link links[] = {
        {"safety.backup", "linkBackup", "linkBackupBody", "backup"},
        {"safety.trash", "linkTrash", "linkTrashBody", "trash"},
        {"safety.activity", "linkActivity", "linkActivityBody", "activity"},
        {"safety.check", "linkCheck", "linkCheckBody", "dataCheck"},
        {"safety.devices", "linkDevices", "linkDevicesBody", "devices"},
        {"settings.staff", "linkStaff", "linkStaffBody", "parties"},
    };
    shell::Navigator* nav = &m_ctx.nav;
    for (const auto& link : links) {
        // A screen this program does not have yet is not offered.
        const shell::ScreenInfo* info = m_ctx.registry.find(link.route);
        if (!info || !info->create) continue;
        auto* b = new shell::CardButton(safetyText(ui, link.title), safetyText(ui, link.body), page, link.icon);
        b->setObjectName(QString("link-") + link.route);
        const std::string route = link.route;
        // The lambda captures the navigator pointer and its own copy of the route, not link, which
        // refers into an array local to this function.
        connect(b, &QPushButton::clicked, this, [nav, route] { nav->go({route, nlohmann::json::object()}); });
        l->addWidget(b);
    }

    // Read once when the page is built; the open-practice button appears when there is no company
    // or it is not the practice one.
    const auto company = m_services.lifecycle.company();
    auto* practice = card(page, "practiceShopCard");
    practice->layout()->addWidget(heading(safetyText(ui, "practiceTitle"), practice, shell::TextRole::Heading));
    practice->layout()->addWidget(plainLabel(safetyText(ui, "practiceShopBody"), practice));
    auto* buttons = new QWidget(practice);
    auto* row = new shell::FlowLayout(buttons);
    shell::spaceLayout(row, 0, 2);
    if (!company || !company->practice) {
        auto* open = new QPushButton(safetyText(ui, "openPractice"), practice);
        open->setObjectName("openPractice");
        connect(open, &QPushButton::clicked, this, [this, &ui] {
            if (!shell::confirm(this, safetyText(ui, "openPracticeAsk"), safetyText(ui, "openPracticeBody"),
                                safetyText(ui, "openPractice"), safetyText(ui, "cancel"), "openPracticeAsk"))
                return;
            // A copy that may be empty, which is why each call below checks it first.
            auto phaseChanged = m_services.phaseChanged;
            // The completion callback captures copies of phaseChanged and ui and no this pointer,
            // so it can still run after this screen is gone.
            m_services.lifecycle.openPractice(app::books::Reset::No, [phaseChanged, ui](std::exception_ptr error) {
                // This screen goes with the shop it belonged to; the words go to the window.
                if (error) shell::tell(QApplication::activeWindow(), safetyText(ui, "practiceTitle"), ui.errorText(error));
                if (phaseChanged) phaseChanged();
            });
            // Called as soon as the opening starts, and again from the callback once it ends,
            // after any error has been shown.
            if (phaseChanged) phaseChanged();
        });
        row->addWidget(open);
    }
    // Offered only when the registry has a creatable settings.setup screen.
    if (const auto* setup = m_ctx.registry.find("settings.setup"); setup && setup->create) {
        auto* again = new QPushButton(safetyText(ui, "runSetupAgain"), practice);
        again->setObjectName("runSetupAgain");
        connect(again, &QPushButton::clicked, this, [nav] { nav->go({"settings.setup", nlohmann::json::object()}); });
        row->addWidget(again);
    }
    practice->layout()->addWidget(buttons);
    l->addWidget(practice);

    auto* more = card(page, "morePcsCard");
    more->layout()->addWidget(heading(safetyText(ui, "morePcsTitle"), more, shell::TextRole::Heading));
    more->layout()->addWidget(plainLabel(safetyText(ui, "morePcsLead"), more));
    more->layout()->addWidget(plainLabel(safetyText(ui, "morePcsBody"), more));
    for (const char* key : {"morePcs", "phoneWifi", "phoneAttendance"}) {
        // A box that cannot be ticked yet, its words wrapping beside it.
        auto* line = new QHBoxLayout;
        auto* off = new QCheckBox(more);
        off->setEnabled(false);
        off->setChecked(false);
        auto* words = plainLabel(safetyText(ui, key) + " · " + safetyText(ui, "comingSoon"), more);
        words->setEnabled(false);
        // Gives the otherwise wordless box the same name as its label, for screen readers.
        off->setAccessibleName(words->text());
        line->addWidget(off, 0, Qt::AlignTop);
        line->addWidget(words, 1);
        // addLayout needs a box layout, so this cast depends on card() giving the card a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(more->layout())->addLayout(line);
    }
    l->addWidget(more);
    l->addStretch();
    return scroll;
}

}  // namespace features::settings
