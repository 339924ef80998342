/*
 * Builds the question shown for an unfinished bill, asks it, and carries out the answer "start
 * new". resumeQuestion fills the sale texts with the party label, the line count and the formatted
 * total, and askToResume maps the confirm dialog's answer to a ResumeAnswer. startNewInstead
 * discards the draft in a transaction on the current book. It then offers an undo toast whose
 * action writes the discarded draft back in a second transaction and navigates to the bill route
 * with the same draft key.
 */
#include "features/sale/resume_prompt.h"

#include <QPointer>
#include <QWidget>

#include "app/units/format.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/navigation.h"
#include "shell/undo_toast.h"

namespace features::sale {

namespace {

// Every text in this file comes from the "sale" group.
QString text(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {}) {
    return ui.text("sale", key, args);
}

}  // namespace

ResumeQuestion resumeQuestion(const shell::UiContext& ui, const app::sale::SalePayload& payload) {
    std::string who = app::sale::partyLabelOf(payload.state);
    // An empty party label means a walk-in bill, so {who} gets the resumeWalkIn text instead of
    // staying blank.
    if (who.empty()) who = text(ui, "resumeWalkIn").toStdString();
    // The count is the number of lines, not a sum of quantities: one line of 3 kg reads as 1 item.
    const QString items = text(ui, "resumeItems", {{"count", std::int64_t(payload.state.lines.size())}});
    const std::string amount = app::units::formatMoney(payload.total, app::units::kInr);
    return {text(ui, "resumeTitle"),
            text(ui, "resumeSummary", {{"who", who}, {"items", items.toStdString()}, {"amount", amount}}),
            text(ui, "resumeYes"), text(ui, "resumeNo")};
}

ResumeAnswer askToResume(QWidget* parent, const shell::UiContext& ui, const app::sale::SalePayload& payload) {
    const auto q = resumeQuestion(ui, payload);
    // The dialog body repeats the title above the summary. Only a true answer continues; false,
    // which includes Esc, starts new.
    return shell::confirm(parent, q.title, q.title + "\n" + q.body, q.yes, q.no, "resumePrompt")
               ? ResumeAnswer::Continue
               : ResumeAnswer::StartNew;
}

void startNewInstead(QWidget* screen, const shell::ScreenContext& ctx, const std::string& draftKey) {
    // ui is a copy, and the toast and navigation are held as pointers, so the callbacks below
    // carry their own values instead of references into ctx.
    const shell::UiContext ui = ctx.ui;
    auto* const toast = ctx.undo;
    auto* const nav = &ctx.nav;
    // QPointer turns null once screen is destroyed, and that null is what tell receives after the
    // screen is gone.
    QPointer<QWidget> owner(screen);
    shell::onCurrentBook<std::optional<app::sale::DiscardedDraft>>(
        ui.current, screen,
        [draftKey](app::db::Session& s) {
            // The discard runs in one transaction and yields what it removed. An empty optional
            // means no toast is offered.
            return s.transaction([&](app::db::Tx& tx) { return app::sale::discardDraft(tx, draftKey); });
        },
        [ui, toast, nav, owner, draftKey](std::future<std::optional<app::sale::DiscardedDraft>>& result) {
            std::optional<app::sale::DiscardedDraft> discarded;
            try {
                // get rethrows a failure from the worker. It is shown under the resume title, and
                // the flow ends there.
                discarded = result.get();
            } catch (...) {
                shell::tell(owner, text(ui, "resumeTitle"), ui.errorText(std::current_exception()));
                return;
            }
            // With no discarded draft or no undo toast there is nothing to offer back.
            if (!discarded || !toast) return;
            auto* const current = &ui.current;
            // saved is a copy of the discarded draft, held by the undo callback so it is still
            // there when Undo is pressed.
            toast->showNoticeAsync(text(ui, "resumeNo"), {}, [toast, current, nav, draftKey, saved = *discarded](
                                                                 shell::UndoToast::Done done) {
                shell::onCurrentBook<void>(
                    *current, toast,
                    [saved](app::db::Session& s) {
                        // Undo writes the saved draft back in its own transaction on whatever book
                        // is current then.
                        s.transaction([&](app::db::Tx& tx) { app::sale::undoDiscard(tx, saved); });
                    },
                    [nav, draftKey, done](std::future<void>& f) {
                        try {
                            f.get();
                        } catch (...) {
                            // A failed undo hands its exception to done and does not navigate.
                            return done(std::current_exception());
                        }
                        // Back on screen: the bill being made now is left as
                        // it is, its own draft keeps it.
                        const shell::NavEntry entry{"sale.bill", nlohmann::json{{"draftKey", draftKey}}};
                        // When the bill route is already showing, its entry is replaced by one
                        // carrying the draft key; from any other route it goes there.
                        if (nav->current().route == "sale.bill") nav->replace(entry);
                        else nav->go(entry);
                        // done gets nullptr when the undo worked, and the caught exception when it
                        // did not.
                        done(nullptr);
                    });
            });
        });
}

}  // namespace features::sale
