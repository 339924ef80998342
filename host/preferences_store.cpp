/*
 * Maps the app's key-value preferences onto QSettings, either the per-user native store or a given
 * ini file; keys pass in as UTF-8 and values are stored and read back as strings.
 */
#include "host/preferences_store.h"

namespace host {

namespace {
QString qkey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}
}  // namespace

// Named explicitly: with no organisation name Qt files the settings under
// "Unknown Organization".
PreferencesStore::PreferencesStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, "Tarlo", "Tarlo") {}

PreferencesStore::PreferencesStore(const QString& iniFile)
    : m_settings(iniFile, QSettings::IniFormat) {}

// A key never set gives an invalid variant and so no value at all, unlike one set to an empty
// string.
std::optional<std::string> PreferencesStore::get(std::string_view key) const {
    const QVariant v = m_settings.value(qkey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

void PreferencesStore::set(std::string_view key, const std::string& value) {
    m_settings.setValue(qkey(key), QString::fromStdString(value));
}

}  // namespace host
