#pragma once

#include <QSettings>

#include "app/core/preferences.h"

namespace host {

// Preferences kept in QSettings (the registry on Windows, an ini file elsewhere).
class PreferencesStore final : public app::Preferences {
public:
    PreferencesStore();
    // For tests: an ini file of their own.
    explicit PreferencesStore(const QString& iniFile);
    std::optional<std::string> get(std::string_view key) const override;
    void set(std::string_view key, const std::string& value) override;

private:
    mutable QSettings m_settings;
};

}  // namespace host
