#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/book.h"
#include "app/search/palette_records.h"
#include "app/search/search_index.h"
#include "shell/navigation.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace shell {

enum class PaletteGroup { Screens, Parties, Items, Bills };

// One thing Go-to can open, in the reader's words, with where it leads.
struct PaletteTarget {
    PaletteGroup group = PaletteGroup::Screens;
    std::string label;
    std::string detail;
    NavEntry target;
    // Screens gated by a feature switch are offered only while it is on.
    std::string requiredSwitch;
};

// A screen as the palette offers it: its target and the words it answers to.
struct PaletteScreen {
    PaletteTarget target;
    std::vector<std::string> names;  // title in English, Hindi and Hinglish, the reader's first
    std::vector<std::string> keywords;
};

using app::search::PaletteRecords;

// The index and, position for position, where each of its records leads.
struct PaletteIndex {
    app::search::SearchIndex index;
    std::vector<PaletteTarget> targets;
};

// `billLabel` words a bill row (type name, date) in the reader's language.
PaletteIndex buildPaletteIndex(const std::vector<PaletteScreen>& screens, const PaletteRecords& records,
                               app::Clock::TimePoint now, const std::string& collationLocale,
                               const std::function<std::string(const PaletteRecords::Bill&)>& billDetail);

// Where a bill opens: sale documents on the bill view, purchases on the
// purchase entry, anything else in the day book.
NavEntry billTarget(const std::string& type, std::int64_t voucherId);

// The rows shown for a query, grouped Screens, Parties, Items, Bills with at
// most 6 each; an empty query lists up to 30 screens without parameters.
std::vector<PaletteTarget> paletteResults(const PaletteIndex& index, std::string_view query);

// Ctrl+K / Alt+G: one box that finds screens, parties, items and bills. It
// offers the screens at once and the book's records when the worker has read
// them. Type, Up/Down, Enter opens, Esc closes.
class GotoPalette : public QDialog {
    Q_OBJECT
public:
    struct Options {
        bool detailedView = false;
        // Whether the shell would open this entry (registered, view, rights).
        std::function<bool(const NavEntry&)> allowed;
    };

    GotoPalette(const UiContext& ui, Navigator& nav, const ScreenRegistry& registry, Options options,
                QWidget* parent = nullptr);

    // True once the book's records are in the index (tests wait for it).
    bool loaded() const { return m_loaded; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<PaletteScreen> screens() const;
    void setIndex(std::shared_ptr<const PaletteIndex> index);
    void refresh();
    void move(int step);
    void choose();

    UiContext m_ui;
    Navigator& m_nav;
    const ScreenRegistry& m_registry;
    Options m_options;
    QLineEdit* m_input = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    std::shared_ptr<const PaletteIndex> m_index;
    std::vector<PaletteTarget> m_rows;
    QString m_loadError;
    bool m_loaded = false;
};

}  // namespace shell
