/*
 * Lists deleted records from a live query over the current book, grouped by kind in a fixed order
 * and filtered by a chip row, and lets the user bring the selected record back. Each time the
 * query's data changes, render rebuilds the chips and the list and keeps the previous selection by
 * trash id. bringBack first goes through the owner gate, then run restores the record in a
 * transaction through onCurrentBook, whose result comes back as a future. On success an undo
 * notice offers to send the same record back to the trash with the same user and PIN. Errors from
 * the query or the restore show in the message label.
 */
#include "features/safety/trash_screen.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "app/safety/bring_back.h"
#include "app/safety/trash.h"
#include "app/users/users.h"
#include "shell/async.h"
#include "shell/list_rows.h"
#include "shell/owner_pin_dialog.h"
#include "shell/undo_toast.h"

namespace features::safety {

namespace {

// Pairs the value found in a row's "entity" column with the safety text key used for its heading
// and chip name.
struct Group {
    const char* entity;
    const char* key;
};
// The order the groups are listed in.
constexpr std::array<Group, 4> kGroups{{{"voucher", "trashBills"},
                                        {"item", "trashItems"},
                                        {"party", "trashParties"},
                                        {"ledger", "trashAccounts"}}};

// Item data role that holds the trash row id; headings never set it, so bringBack can tell them
// from records with isValid.
constexpr int kTrashId = Qt::UserRole;

}  // namespace

// The query reruns listTrash on the current book, and start at the end of the constructor begins
// it.
TrashScreen::TrashScreen(const shell::ScreenContext& context, Services& services, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_services(services),
      m_query(context.ui.current,
              [&clock = context.ui.clock](app::db::Session& s) { return app::safety::listTrash(s, clock); }),
      m_gate(context.ui) {
    setObjectName("trashScreen");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(safetyText(ui, "trashSubtitle"), this));
    m_chips = new ChipRow("trashChips", this);
    layout->addWidget(m_chips);
    m_list = new QListWidget(this);
    m_list->setObjectName("trashList");
    m_list->setWordWrap(true);
    shell::useRowDelegate(m_list);
    layout->addWidget(m_list, 1);
    m_empty = plainLabel(safetyText(ui, "trashEmpty") + "\n" + safetyText(ui, "trashEmptyBody"), this, "trashEmpty");
    layout->addWidget(m_empty);
    layout->addStretch();  // takes the room of the list while it is hidden
    auto* row = new QHBoxLayout;
    m_bringBack = new QPushButton(safetyText(ui, "bringBack") + "  Enter", this);
    m_bringBack->setObjectName("bringBack");
    row->addWidget(m_bringBack);
    m_message = plainLabel("", this, "trashMessage");
    row->addWidget(m_message, 1);
    layout->addLayout(row);
    layout->addWidget(plainLabel(safetyText(ui, "trashFooter"), this));

    // Chip changes and fresh data both rebuild the view; Enter on a row (itemActivated) and the
    // button both lead to bringBack.
    connect(m_chips, &ChipRow::chosen, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this,
            [this] { m_message->setText(m_ctx.ui.errorText(m_query.error())); });
    connect(m_bringBack, &QPushButton::clicked, this, [this] { bringBack(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { bringBack(); });
    // Focusing the screen focuses the list, so arrow keys and Enter act on rows straight away.
    setFocusProxy(m_list);
    m_query.start();
}

void TrashScreen::render() {
    const auto& ui = m_ctx.ui;
    const auto rows = m_query.data();
    // With no data yet, or after a failure, the screen keeps what it last showed.
    if (!rows) return;
    std::map<std::string, int> counts;
    // Counts rows per entity: 2 vouchers and 1 party give voucher=2 and party=1, so the "all" chip
    // shows 3 and only the bill and party chips appear.
    for (const auto& r : *rows) ++counts[r["entity"].toText()];
    std::vector<std::pair<std::string, QString>> chips{
        {"all", safetyText(ui, "chipCount", {{"name", safetyText(ui, "trashAll").toStdString()},
                                              {"count", std::int64_t(rows->size())}})}};
    for (const auto& g : kGroups)
        if (counts[g.entity] > 0)
            chips.emplace_back(g.entity, safetyText(ui, "chipCount", {{"name", safetyText(ui, g.key).toStdString()},
                                                                       {"count", std::int64_t(counts[g.entity])}}));
    std::string chosen = m_chips->current().empty() ? "all" : m_chips->current();
    // A chosen group that has emptied since the last render, for example because its last record
    // was brought back, falls back to "all" so the list never goes blank while rows remain.
    if (chosen != "all" && counts[chosen] == 0) chosen = "all";
    m_chips->setChips(chips, chosen);

    // Remembers the current row's id before clearing; with nothing or a heading selected this is
    // 0.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kTrashId).toLongLong() : 0;
    m_list->clear();
    const auto now = ui.clock.now();
    const auto language = ui.language.get();
    QListWidgetItem* select = nullptr;
    for (const auto& g : kGroups) {
        if (counts[g.entity] == 0 || (chosen != "all" && chosen != g.entity)) continue;
        auto* head = new QListWidgetItem(safetyText(ui, "chipCount", {{"name", safetyText(ui, g.key).toStdString()},
                                                                      {"count", std::int64_t(counts[g.entity])}}),
                                         m_list);
        // Headings are enabled but not selectable, and they carry no id.
        head->setFlags(Qt::ItemIsEnabled);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        for (const auto& r : *rows) {
            if (r["entity"].toText() != g.entity) continue;
            QString line = safetyText(ui, "deletedWhen", {{"when", whenText(language, r["deleted_at"].toText())}});
            if (const auto by = r["by_name"].optText())
                line += " · " + safetyText(ui, "deletedBy", {{"name", *by}});
            // Stays 0 when purge_after does not parse, so such a row shows as due now and gets the
            // Bad tone.
            std::int64_t daysLeft = 0;
            try {
                const auto left = app::parseIsoUtc(r["purge_after"].toText()) - now;
                // Rounds any part of a day up and clamps overdue rows to 0: 2 days and 1 hour left
                // shows 3, and an hour overdue shows 0.
                daysLeft = std::max<std::int64_t>(
                    0, std::chrono::ceil<std::chrono::days>(left).count());
            } catch (...) {
            }
            line += " · " + safetyText(ui, "daysLeft", {{"count", daysLeft}});
            auto* item = new QListWidgetItem(QString::fromStdString(r["label"].toText()) + "\n" + line, m_list);
            item->setData(kTrashId, QVariant::fromValue<qlonglong>(r["id"].toInt()));
            // Three days or fewer are bold with a Warning tone; one day or less gets the Bad tone.
            if (daysLeft <= 3) {
                QFont f = item->font();
                f.setBold(true);  // about to go for good
                item->setFont(f);
                item->setToolTip(safetyText(ui, "daysLeftWarning"));
                shell::setItemTone(item, daysLeft <= 1 ? shell::Tone::Bad : shell::Tone::Warning);
            }
            // The first record listed is chosen unless a later row carries the kept id.
            if (r["id"].toInt() == keep || !select) select = item;
        }
    }
    if (select) m_list->setCurrentItem(select);
    // Tests all rows, not the filtered view; because of the fallback to "all", the view is never
    // empty while rows exist.
    const bool empty = rows->empty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_bringBack->setEnabled(!empty);
}

void TrashScreen::bringBack() {
    auto* item = m_list->currentItem();
    // A heading or an empty selection does nothing.
    if (!item || !item->data(kTrashId).isValid()) return;
    const std::int64_t trashId = item->data(kTrashId).toLongLong();
    if (!m_ctx.user) return;
    // Staff may look; bringing back takes the owner's PIN, which the core checks again.
    m_gate.ask(m_ctx.user, "records.delete", this, [this, trashId](bool allowed, std::optional<std::string> pin) {
        // The PIN is passed on so that the core can check it again and the undo can reuse it.
        if (allowed) run(trashId, std::move(pin));
    });
}

void TrashScreen::run(std::int64_t trashId, std::optional<std::string> ownerPin) {
    if (!m_ctx.user) return;
    const std::int64_t userId = m_ctx.user->id;
    const app::Clock& clock = m_ctx.ui.clock;
    // Stops a second Enter from starting another restore; the button is enabled again when the
    // result arrives, even after an error.
    m_bringBack->setEnabled(false);
    using Back = std::optional<app::safety::BroughtBack>;
    shell::onCurrentBook<Back>(
        m_ctx.ui.current, this,
        [trashId, userId, ownerPin, &clock](app::db::Session& s) {
            // The whole restore is one transaction, and anything it throws comes out of f.get
            // below.
            return s.transaction([&](app::db::Tx& tx) {
                const std::optional<std::string_view> pin =
                    ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt;
                return app::safety::bringBack(tx, trashId, userId, pin, clock);
            });
        },
        [this, userId, ownerPin, &clock](std::future<Back>& f) {
            m_bringBack->setEnabled(true);
            Back back;
            try {
                back = f.get();
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // An empty result changes nothing on screen, not even the message.
            if (!back) return;
            m_message->clear();
            // Without an undo toast the restore still stands, just with no notice.
            if (!m_ctx.undo) return;
            m_ctx.undo->showNotice(
                safetyText(m_ctx.ui, "isBack", {{"label", back->label}}), {},
                [back = *back, userId, ownerPin, &clock](app::db::Session& s) {
                    s.transaction([&](app::db::Tx& tx) {
                        const std::optional<std::string_view> pin =
                            ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt;
                        app::safety::sendBackToTrash(tx, back.entity, back.id, back.label, userId, pin, clock);
                    });
                });
        });
}

}  // namespace features::safety
