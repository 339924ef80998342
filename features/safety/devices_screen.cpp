/*
 * Lists recent sign-in sessions of the open book as cards and lets the viewer end another session.
 * A LiveQuery runs listSessions on the current book and calls render on every data change;
 * failures go to the message line. render rebuilds all cards from the rows, marks the viewer's own
 * session, and offers Log out only for other open sessions seen within kRecent. logOut asks for
 * confirmation, then ends the session and records an activity entry on the book's worker,
 * reporting on the message line.
 */
#include "features/safety/devices_screen.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include "app/safety/activity_log.h"
#include "app/users/users.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "features/safety/widgets.h"

namespace features::safety {

namespace {

// The query fetches at most this many rows; render then drops ended ones past kEndedShown, so
// fewer cards can show.
constexpr int kShown = 25;
constexpr int kEndedShown = 6;
// An open session last seen longer ago than this gets no Log out button.
constexpr auto kRecent = std::chrono::minutes(10);

// Any role other than owner or ca, including an empty one, shows the staff label.
std::string roleKey(const std::string& role) {
    if (role == "owner") return "roleOwner";
    if (role == "ca") return "roleCa";
    return "roleStaff";
}

}  // namespace

DevicesScreen::DevicesScreen(const shell::ScreenContext& context, Services& services, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_services(services),
      m_query(context.ui.current, [](app::db::Session& s) { return app::users::listSessions(s, kShown); }) {
    setObjectName("devicesScreen");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(safetyText(m_ctx.ui, "devicesSubtitle"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    m_rows = new QVBoxLayout(inner);
    // The stretch stays last; render inserts cards before it and clears everything else.
    m_rows->addStretch();
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    m_message = plainLabel("", this, "devicesMessage");
    layout->addWidget(m_message);
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this,
            [this] { m_message->setText(m_ctx.ui.errorText(m_query.error())); });
    // Starts the first query; each later render comes from dataChanged.
    m_query.start();
}

void DevicesScreen::render() {
    const auto& ui = m_ctx.ui;
    // Every earlier card, and the no-logins label if shown, is removed before the rows are read.
    while (m_rows->count() > 1) {
        auto* item = m_rows->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto rows = m_query.data();
    // No data yet, as before the first result or after a failure, leaves the list empty.
    if (!rows) return;
    const auto language = ui.language.get();
    const auto now = ui.clock.now();
    // This program's own session id; empty when it has none, and then no card is marked as in use.
    const auto mine = m_services.lifecycle.sessionId();
    int ended = 0;
    int at = 0;
    QWidget* firstButton = nullptr;
    for (const auto& r : *rows) {
        const bool open = r["ended_at"].isNull();
        // Every ended row counts, but only the first kEndedShown in query order get a card, while
        // open rows always do: with eight ended rows, the seventh and eighth are skipped.
        if (!open && ++ended > kEndedShown) continue;
        auto* box = card(this, nullptr);
        box->setObjectName(QString("session-%1").arg(r["id"].toInt()));
        auto* l = static_cast<QVBoxLayout*>(box->layout());
        const std::string name = r["name"].toText();
        const std::string device = r["device"].toText();
        // "pc" shows the this-PC text; a "browser:" prefix (8 characters) is cut, so
        // "browser:Phone" shows as "Phone"; any other value shows as stored.
        const QString where = device == "pc" ? safetyText(ui, "thisPc")
                                             : QString::fromStdString(device.rfind("browser:", 0) == 0
                                                                          ? device.substr(8)
                                                                          : device);
        l->addWidget(heading(QString::fromStdString(name), box, shell::TextRole::Heading));
        l->addWidget(plainLabel(safetyText(ui, roleKey(r["role"].toText())) + " · " + where, box));
        QString state = open ? safetyText(ui, "since", {{"when", whenText(language, r["started_at"].toText())}})
                             : safetyText(ui, "endedWhen", {{"when", whenText(language, r["ended_at"].toText())}});
        const std::int64_t id = r["id"].toInt();
        bool recent = false;
        // A last_seen_at that fails to parse leaves recent false, so that session gets no button.
        try {
            recent = now - app::parseIsoUtc(r["last_seen_at"].toText()) <= kRecent;
        } catch (...) {
        }
        // The viewer's own open session is marked as in use and never gets a Log out button,
        // however recent.
        if (open && mine && *mine == id) {
            state = safetyText(ui, "usingNow") + " · " + state;
        } else if (open && recent) {
            state = safetyText(ui, "loggedIn") + " · " + state;
            auto* out = new QPushButton(safetyText(ui, "logOut"), box);
            out->setObjectName(QString("logOut-%1").arg(id));
            connect(out, &QPushButton::clicked, this, [this, id, name] { logOut(id, name); });
            l->addWidget(out, 0, Qt::AlignLeft);
            if (!firstButton) firstButton = out;
        }
        // The state line goes in at index 2, under the name and role lines and above any button.
        l->insertWidget(2, plainLabel(state, box));
        m_rows->insertWidget(at++, box);
    }
    // at counts the cards placed, so the placeholder shows only when none were.
    if (at == 0) m_rows->insertWidget(0, plainLabel(safetyText(ui, "noLogins"), this, "noLogins"));
    // Focus goes to the first Log out button; with none, the proxy is cleared with nullptr.
    setFocusProxy(firstButton);
}

void DevicesScreen::logOut(std::int64_t sessionId, const std::string& name) {
    const auto& ui = m_ctx.ui;
    if (!shell::confirm(this, safetyText(ui, "logOutAsk", {{"name", name}}), safetyText(ui, "logOutBody", {{"name", name}}),
                        safetyText(ui, "logOut"), safetyText(ui, "cancel"), "logOutAsk"))
        return;
    // Without a signed-in user there is no actor to record, so nothing is written even after a
    // yes.
    if (!m_ctx.user) return;
    const std::int64_t actor = m_ctx.user->id;
    const app::Clock& clock = ui.clock;
    shell::onCurrentBook<void>(
        ui.current, this,
        [sessionId, actor, name, &clock](app::db::Session& s) {
            // Ending the session and logging it as session.logout, with the person's name as
            // summary, share one transaction.
            s.transaction([&](app::db::Tx& tx) {
                app::users::logOutSession(tx, actor, sessionId, clock);
                app::safety::logActivity(tx, {actor, "session.logout", "session", sessionId, name, std::nullopt},
                                         clock);
            });
        },
        [this, name](std::future<void>& f) {
            // f.get() rethrows any worker error, which goes to the message line instead of the
            // success text.
            try {
                f.get();
                m_message->setText(safetyText(m_ctx.ui, "isLoggedOut", {{"name", name}}));
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

}  // namespace features::safety
