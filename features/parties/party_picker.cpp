/*
 * Wraps a PickerBox over a live query of party rows of one kind, or of every kind. Each time the
 * rows change, rowsArrived keys them by id and builds the search index on a background thread,
 * then installs the map, the documents and the index together. A pick records the id and emits
 * partyPicked with the stored name. create inserts a party of the typed name in a transaction on
 * the current book, adds its row to the map and hands its search document back to the box. Three
 * labels under the box show the chosen party, its balance and any error, and each is hidden while
 * its text is empty.
 */
#include "features/parties/party_picker.h"

#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

#include "app/core/utf8.h"
#include "features/parties/parties_ui.h"
#include "shell/async.h"
#include "shell/labels.h"
#include "shell/picker_box.h"

namespace features::parties {

using app::parties::PartyKind;
using app::parties::PartyRow;

namespace {

// fromStdString reads the bytes as UTF-8, so Devanagari names come through intact.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

PartyPicker::PartyPicker(const shell::ScreenContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_options(options),
      m_query(context.ui.current,
              [kind = options.kind](app::db::Session& s) { return app::parties::listPartyRows(s, kind); }) {
    setObjectName("partyPicker");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 1);
    m_box = new shell::PickerBox(m_ctx.ui, this);
    m_box->setObjectName("partyPickerBox");
    m_box->input()->setPlaceholderText(partyText(m_ctx.ui, "pickerPlaceholder"));
    m_box->setRowText([this](const app::search::SearchDocument& d) { return rowText(d); });
    // Only an Offered picker gets a create label; typing Gupta Traders then gives the row Add
    // “Gupta Traders”.
    if (m_options.create == Create::Offered)
        m_box->setCreateLabel([ui = m_ctx.ui](const QString& typed) {
            return partyText(ui, "addParty", {{"name", typed.toStdString()}});
        });
    layout->addWidget(m_box);
    m_chosenLine = shell::plainLabel("", this, "partyPickerChosen");
    shell::setTextRole(m_chosenLine, shell::TextRole::Strong);
    m_chosenLine->hide();
    layout->addWidget(m_chosenLine);
    m_balance = shell::plainLabel("", this, "partyPickerBalance");
    m_balance->hide();
    layout->addWidget(m_balance);
    m_message = shell::plainLabel("", this, "partyPickerMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);
    // Focusing the picker puts the focus in the box's input.
    setFocusProxy(m_box);

    // A new pick drops the previous party's balance line and any old message; the balance is left
    // for a later setBalance.
    connect(m_box, &shell::PickerBox::picked, this, [this](const app::search::SearchDocument& d) {
        m_chosen = d.id;
        const auto it = m_byId.find(d.id);
        // The stored name comes first, then the document's first name, then an empty string.
        const QString name = it != m_byId.end() ? qs(it->second.name) : qs(d.names.empty() ? "" : d.names.front());
        m_chosenLine->setText(rowText(d));
        m_chosenLine->show();
        setBalance({});
        say({});
        emit partyPicked(d.id, name);
    });
    connect(m_box, &shell::PickerBox::createRequested, this, [this](const QString& typed) { create(typed); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { rowsArrived(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    // Started only after the signals are connected, so no first answer or failure goes unheard.
    m_query.start();
}

QLineEdit* PartyPicker::input() const { return m_box->input(); }

// Leaves the typed text and the message line as they are.
void PartyPicker::clearChoice() {
    m_chosen.reset();
    m_chosenLine->hide();
    setBalance({});
}

void PartyPicker::setBalance(const QString& text, shell::Tone tone) {
    m_balance->setText(text);
    shell::setTone(m_balance, tone);
    m_balance->setVisible(!text.isEmpty());
}

void PartyPicker::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

// In English, a row with both names reads "Sharma Kirana  ·  शर्मा किराना"; in Hindi the two swap,
// and the phone, if any, comes last. A document not yet in m_byId shows only its first name.
QString PartyPicker::rowText(const app::search::SearchDocument& document) const {
    const auto it = m_byId.find(document.id);
    if (it == m_byId.end()) return document.names.empty() ? QString() : qs(document.names.front());
    const PartyRow& row = it->second;
    // The name the shop reads in its language first; both help tell two
    // parties of one surname apart, and so does the phone.
    const bool hindi = m_ctx.ui.language.get() == app::text::Language::Hi && !row.nameLocal.empty();
    QStringList parts{qs(hindi ? row.nameLocal : row.name)};
    const std::string& second = hindi ? row.name : row.nameLocal;
    if (!second.empty()) parts << qs(second);
    if (!row.phone.empty()) parts << qs(row.phone);
    return parts.join("  ·  ");
}

void PartyPicker::rowsArrived() {
    const auto rows = m_query.data();
    // No data yet: the box keeps what it has.
    if (!rows) return;
    say({});
    // The map is built now but installed only together with the index, so rowText never sees ids
    // the box does not have.
    std::unordered_map<std::int64_t, PartyRow> byId;
    byId.reserve(rows->size());
    for (const auto& r : *rows) byId.emplace(r.id, r);
    // The index over thousands of parties takes longer than a keystroke may,
    // so it is built off the UI thread; the box keeps the old list meanwhile.
    auto documents = std::make_shared<std::vector<app::search::SearchDocument>>(app::parties::partySearchDocuments(*rows));
    // Each arrival gets a higher number. If list 3 finishes building after list 4 has arrived,
    // then 3 != 4 and list 3 is discarded.
    const std::uint64_t seq = ++m_seq;
    // The clock and locale are read here on the UI thread, and the worker gets copies so it never
    // reads m_ctx.
    const auto now = m_ctx.ui.clock.now();
    const std::string locale(m_ctx.ui.language.documentTag());
    struct Built {
        std::vector<app::search::SearchDocument> documents;
        app::search::SearchIndex index;
    };
    shell::inBackground<std::shared_ptr<Built>>(
        m_ctx.ui.background, this,
        [documents, now, locale](std::stop_token) {
            auto built = std::make_shared<Built>();
            // The index is built from the vector before the vector is moved out; reversing the two
            // would index an empty list.
            built->index = app::search::SearchIndex(*documents, now, locale);
            built->documents = std::move(*documents);
            return built;
        },
        [this, seq, byId = std::move(byId)](std::future<std::shared_ptr<Built>>& result) mutable {
            if (seq != m_seq) return;  // a newer list is on its way
            std::shared_ptr<Built> built;
            try {
                built = result.get();
            } catch (...) {
                return;  // the program is closing
            }
            m_byId = std::move(byId);
            m_box->setDocuments(std::move(built->documents), std::move(built->index));
            // Stays true after the first install; later lists only replace the data.
            m_ready = true;
            emit ready();
        });
}

void PartyPicker::create(const QString& typed) {
    // With no signed-in user the party is recorded with user id 0; a picker with no kind creates a
    // customer.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock* clock = &m_ctx.ui.clock;
    app::parties::NewParty party;
    party.name = typed.toStdString();
    party.kind = m_options.kind.value_or(PartyKind::Customer);
    shell::onCurrentBook<PartyRow>(
        m_ctx.ui.current, this,
        [party, userId, clock](app::db::Session& s) {
            // The row comes from the new id and the trimmed typed name rather than from a reread,
            // so the phone and the local name stay empty.
            const auto made = s.transaction(
                [&](app::db::Tx& tx) { return app::parties::createParty(tx, party, userId, *clock); });
            PartyRow row;
            row.id = made.partyId;
            row.kind = party.kind;
            row.name = app::utf8::trimmed(party.name);
            return row;
        },
        [this](std::future<PartyRow>& result) {
            try {
                const PartyRow row = result.get();
                // Added to the map at once, so rowText can show the new party before the live
                // query brings it back.
                m_byId[row.id] = row;
                m_box->createFinished(app::parties::partySearchDocument(row));
            } catch (...) {
                // The box learns the creation ended without a party, and the error appears on the
                // message line.
                m_box->createFinished(std::nullopt);
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

}  // namespace features::parties
