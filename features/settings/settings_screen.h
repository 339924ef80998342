#pragma once

#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "features/safety/services.h"
#include "shell/ui_context.h"

namespace features::settings {

using features::safety::Services;

// The settings, in sections down the left side. Only the sections this
// program has are listed; the parameter `section` opens one.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(const shell::ScreenContext& context, Services& services, const std::string& section,
                   QWidget* parent = nullptr);

    // The sections there are, in their order, for the screen and Go-to.
    static const std::vector<std::string>& sections();
    static const char* sectionTitleKey(const std::string& id);
    // The texts the title key is in.
    static const char* sectionTitleNamespace(const std::string& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* scrollingPage(const char* name);
    // A scrolling page that opens with its title and a line under it.
    QVBoxLayout* titledPage(const char* name, const char* titleKey, const char* bodyKey, QScrollArea*& scroll,
                            QWidget*& page);
    QWidget* buildUsers();
    QWidget* buildPlaces();
    QWidget* buildLanguage();
    QWidget* buildSafety();

    shell::ScreenContext m_ctx;
    Services& m_services;
    QListWidget* m_list;
    QStackedWidget* m_pages;
};

}  // namespace features::settings
