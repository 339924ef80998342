#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/parties/party_search.h"
#include "shell/live_query.h"
#include "shell/theme.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;

namespace shell {
class PickerBox;
}

namespace features::parties {

// The one way a screen picks a party: the bill, purchase and money screens
// and any form that needs one. An empty box offers the most used parties,
// typed letters the best matches by either name, phone or GSTIN, in Latin or
// Devanagari. A picker for one kind also offers the parties that are both.
// Where creating is offered, "Add …" (or Alt+C) makes a party of the typed
// name on the spot and picks it.
class PartyPicker : public QWidget {
    Q_OBJECT
public:
    enum class Create { Offered, NotOffered };
    struct Options {
        std::optional<app::parties::PartyKind> kind;  // none: every party
        Create create = Create::Offered;
    };

    PartyPicker(const shell::ScreenContext& context, Options options, QWidget* parent = nullptr);

    QLineEdit* input() const;
    shell::PickerBox* box() const { return m_box; }
    // Whether the parties and their index have arrived.
    bool isReady() const { return m_ready; }
    std::optional<std::int64_t> chosenId() const { return m_chosen; }
    // Forgets the chosen party (a bill started afresh).
    void clearChoice();
    // The chosen party's balance as its khata reads it, on the line under
    // the picker in its tone; empty text hides the line.
    void setBalance(const QString& text, shell::Tone tone = shell::Tone::Muted);

signals:
    void partyPicked(std::int64_t id, const QString& name);
    // The list behind the box is in place (first load, or after a change).
    void ready();

private:
    void rowsArrived();
    void create(const QString& typed);
    QString rowText(const app::search::SearchDocument& document) const;
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    Options m_options;
    shell::LiveQuery<std::vector<app::parties::PartyRow>> m_query;
    std::unordered_map<std::int64_t, app::parties::PartyRow> m_byId;
    std::uint64_t m_seq = 0;
    bool m_ready = false;
    std::optional<std::int64_t> m_chosen;

    shell::PickerBox* m_box = nullptr;
    QLabel* m_chosenLine = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace features::parties
