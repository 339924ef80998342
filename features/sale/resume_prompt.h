#pragma once

#include <QString>
#include <string>

#include "app/sale/drafts.h"
#include "shell/ui_context.h"

class QWidget;

namespace features::sale {

// The question the bill screen asks when it opens on nothing and an
// unfinished bill is waiting.
struct ResumeQuestion {
    QString title;  // "Continue your unfinished bill?"
    QString body;   // "{who}, {items}, {amount}"
    QString yes, no;
};
ResumeQuestion resumeQuestion(const shell::UiContext& ui, const app::sale::SalePayload& payload);

enum class ResumeAnswer { Continue, StartNew };
// Asks and waits for the answer; Esc starts new.
ResumeAnswer askToResume(QWidget* parent, const shell::UiContext& ui, const app::sale::SalePayload& payload);

// "No, start new": removes the draft and its held bill on the book's worker,
// then shows "No, start new" with an Undo that writes them back and opens the
// bill screen on the draft. A failure is told over `screen`; nothing happens
// once `screen` is gone.
void startNewInstead(QWidget* screen, const shell::ScreenContext& ctx, const std::string& draftKey);

}  // namespace features::sale
