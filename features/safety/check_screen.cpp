/*
 * Runs the book's data check on the current book's worker and turns the result into a title, a
 * body and one card per known problem. The constructor builds a fixed column: subtitle, title,
 * body, a busy bar, the Check button and a scroll area whose layout ends in a stretch. check()
 * clears old cards, disables the button and hands runDataCheck to onCurrentBook. When the future
 * is ready, it waits until at least kShowAtLeastMs have passed, then shows either the error or
 * showResult. problemTexts maps each problem key to its text keys, button route and tone.
 */
#include "features/safety/check_screen.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>
#include <map>

#include "shell/async.h"
#include "features/safety/widgets.h"
#include "shell/navigation.h"

namespace features::safety {

namespace {

// Long enough that a quick check is seen to happen.
constexpr int kShowAtLeastMs = 600;

// Every field except tone is a key or a name, not display text: title, body and button go through
// safetyText with the problem's args, route is looked up in the screen registry, and idParam names
// the navigation parameter that takes the problem's "id" arg.
struct ProblemText {
    const char* title;
    const char* body;
    const char* button;  // nullptr: no button
    const char* route;
    const char* idParam;  // the parameter the first id goes in
    shell::Tone tone;     // red where numbers or the file are wrong, amber where they only need a look
};

// Built once on first call as a function-local static and shared by every CheckScreen; a problem
// key missing from it gets no card.
const std::map<std::string, ProblemText>& problemTexts() {
    static const std::map<std::string, ProblemText> texts{
        {"fileDamaged",
         {"fileDamagedTitle", "fileDamagedBody", "backupsButton", "safety.backup", nullptr, shell::Tone::Bad}},
        {"brokenLinks",
         {"brokenLinksTitle", "brokenLinksBody", "backupsButton", "safety.backup", nullptr, shell::Tone::Warning}},
        {"billUnbalanced",
         {"billUnbalancedTitle", "billUnbalancedBody", "openButton", "sale.view", "voucherId", shell::Tone::Bad}},
        {"booksOff", {"booksOffTitle", "booksOffBody", nullptr, nullptr, nullptr, shell::Tone::Warning}},
        {"billNoEntries",
         {"billNoEntriesTitle", "billNoEntriesBody", "openButton", "sale.view", "voucherId", shell::Tone::Bad}},
        {"negativeStock",
         {"negativeStockTitle", "negativeStockBody", "countStockButton", "stock.work", nullptr, shell::Tone::Warning}},
        {"partyNoLedger",
         {"partyNoLedgerTitle", "partyNoLedgerBody", "partiesButton", "parties.list", nullptr, shell::Tone::Warning}},
        {"totalsOff", {"totalsOffTitle", "totalsOffBody", "backupsButton", "safety.backup", nullptr, shell::Tone::Bad}},
    };
    return texts;
}

}  // namespace

CheckScreen::CheckScreen(const shell::ScreenContext& context, Services& services, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_services(services) {
    setObjectName("checkScreen");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(safetyText(ui, "checkSubtitle"), this));
    m_title = heading(safetyText(ui, "checkFirstTitle"), this, shell::TextRole::Title);
    m_title->setObjectName("checkTitle");
    layout->addWidget(m_title);
    m_body = plainLabel(safetyText(ui, "checkFirstBody"), this, "checkBody");
    layout->addWidget(m_body);
    m_busy = new QProgressBar(this);
    // A 0..0 range makes the bar a moving busy indicator with no percentage, since the check
    // reports no progress.
    m_busy->setRange(0, 0);
    m_busy->setFormat(safetyText(ui, "checking"));
    m_busy->setTextVisible(true);
    m_busy->setVisible(false);
    layout->addWidget(m_busy);
    m_run = new QPushButton(safetyText(ui, "checkNow"), this);
    m_run->setObjectName("checkNow");
    shell::setButtonKind(m_run, shell::ButtonKind::Primary);
    layout->addWidget(m_run, 0, Qt::AlignLeft);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    m_cards = new QVBoxLayout(inner);
    // The stretch stays last: cards are inserted before it, and clearResults removes everything
    // but it.
    m_cards->addStretch();
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    connect(m_run, &QPushButton::clicked, this, [this] { check(); });
    setFocusProxy(m_run);
}

void CheckScreen::clearResults() {
    // Removes every item except the trailing stretch; deleteLater leaves the actual destruction of
    // each card to the event loop.
    while (m_cards->count() > 1) {
        auto* item = m_cards->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

void CheckScreen::check() {
    // With no open book there is nothing to check, and the screen is left as it was.
    if (!m_ctx.ui.current.isOpen()) return;
    clearResults();
    m_run->setEnabled(false);
    m_busy->setVisible(true);
    m_title->setText(safetyText(m_ctx.ui, "checking"));
    shell::setTone(m_title, shell::Tone::Normal);
    m_body->clear();
    // The user id is copied out before the worker lambda is built; clock is captured by reference,
    // so the object it refers to must outlive the check.
    const std::optional<std::int64_t> userId = m_ctx.user ? std::optional(m_ctx.user->id) : std::nullopt;
    const app::Clock& clock = m_ctx.ui.clock;
    // Shared so the timer stays alive inside the completion lambda, which runs after check() has
    // returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    shell::onCurrentBook<app::safety::DataCheckResult>(
        m_ctx.ui.current, this,
        [userId, &clock](app::db::Session& s) { return app::safety::runDataCheck(s, userId, clock); },
        [this, started](std::future<app::safety::DataCheckResult>& f) {
            // Held by shared_ptr because the singleShot lambda below must be copyable and outlives
            // this callback. f.get() rethrows any worker exception, which is kept as an
            // exception_ptr and shown later.
            auto outcome = std::make_shared<std::optional<app::safety::DataCheckResult>>();
            std::exception_ptr failure;
            try {
                *outcome = f.get();
            } catch (...) {
                failure = std::current_exception();
            }
            // Pads quick checks to kShowAtLeastMs: a check done in 150 ms waits 450 ms more, while
            // one taking 900 ms gives a negative difference, clamped to 0 so it shows at once.
            const int wait = std::max<int>(0, kShowAtLeastMs - static_cast<int>(started->elapsed()));
            // With this as the context object, the callback is dropped if the screen is destroyed
            // before the timer fires.
            QTimer::singleShot(wait, this, [this, outcome, failure] {
                m_busy->setVisible(false);
                m_run->setEnabled(true);
                m_run->setText(safetyText(m_ctx.ui, "checkAgain"));
                if (failure) {
                    m_title->setText(safetyText(m_ctx.ui, "checkFailed"));
                    shell::setTone(m_title, shell::Tone::Bad);
                    m_body->setText(m_ctx.ui.errorText(failure));
                } else {
                    // outcome holds a value whenever failure is empty, because f.get() either
                    // returned into it or threw.
                    showResult(**outcome);
                }
                m_run->setFocus();
            });
        });
}

// Shows either an all-good summary with the voucher, party and item counts, or a warning title
// plus one card per known problem, in the order the check returned them.
void CheckScreen::showResult(const app::safety::DataCheckResult& result) {
    const auto& ui = m_ctx.ui;
    const auto language = ui.language.get();
    const QString when = safetyText(ui, "checkedWhen", {{"when", whenText(language, result.at)}});
    if (result.problems.empty()) {
        m_title->setText(safetyText(ui, "allGood"));
        shell::setTone(m_title, shell::Tone::Good);
        m_body->setText(safetyText(ui, "allGoodBody",
                                   {{"vouchers", result.vouchers}, {"parties", result.parties}, {"items", result.items}}) +
                        "\n" + when);
        return;
    }
    // The count covers every problem, including keys problemTexts lacks, which get no card.
    m_title->setText(safetyText(ui, "needsLook", {{"count", std::int64_t(result.problems.size())}}));
    shell::setTone(m_title, shell::Tone::Warning);
    m_body->setText(when);
    // at grows only when a card is added, so cards stack in result order ahead of the stretch.
    int at = 0;
    for (const auto& p : result.problems) {
        const auto found = problemTexts().find(p.key);
        if (found == problemTexts().end()) continue;
        const ProblemText& t = found->second;
        auto* box = card(this, nullptr);
        box->setObjectName(QString::fromStdString("problem-" + p.key));
        auto* l = static_cast<QVBoxLayout*>(box->layout());
        auto* title = heading(safetyText(ui, t.title, p.args), box, shell::TextRole::Heading);
        shell::setTone(title, t.tone);
        l->addWidget(title);
        l->addWidget(plainLabel(safetyText(ui, t.body, p.args), box));
        if (t.button) {
            auto* b = new QPushButton(safetyText(ui, t.button), box);
            const shell::ScreenInfo* info = m_ctx.registry.find(t.route);
            // Disabled when the route has no registered screen or that screen has no factory.
            b->setEnabled(info && info->create);  // a screen not in this program yet leads nowhere
            nlohmann::json params = nlohmann::json::object();
            // Only an int64 "id" arg is passed on, e.g. voucherId 42 for sale.view; an id of any
            // other type is skipped and the screen opens with empty params.
            if (t.idParam) {
                if (const auto id = p.args.find("id"); id != p.args.end())
                    if (const auto* n = std::get_if<std::int64_t>(&id->second)) params[t.idParam] = *n;
            }
            // The navigator pointer, route and params are copied into the click handler, so it
            // holds nothing from this loop or from the problem entry.
            shell::Navigator* nav = &m_ctx.nav;
            const std::string route = t.route;
            connect(b, &QPushButton::clicked, this, [nav, route, params] { nav->go({route, params}); });
            l->addWidget(b, 0, Qt::AlignLeft);
        }
        m_cards->insertWidget(at++, box);
    }
}

}  // namespace features::safety
