#include "features/sale/resume_prompt.h"

namespace features::sale {

ResumeQuestion resumeQuestion(const shell::UiContext&, const app::sale::SalePayload&) { return {}; }
ResumeAnswer askToResume(QWidget*, const shell::UiContext&, const app::sale::SalePayload&) {
    return ResumeAnswer::StartNew;
}
void startNewInstead(const shell::ScreenContext&, const std::string&) {}

}  // namespace features::sale
