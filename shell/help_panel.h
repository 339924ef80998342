#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/texts.h"
#include "shell/ui_context.h"

namespace shell {

// "help_" and the screen id with "." and "-" as "_": help_sale_bill.
std::string helpKey(std::string_view screenId);
// The numbered steps of a screen's written guide in the reader's language:
// one per line, trimmed, blank lines dropped. A screen English has no guide
// for gets the general one.
std::vector<std::string> helpSteps(const app::text::Texts& texts, app::text::Language language,
                                   std::string_view screenId);

// F1: the screen's title, its guide and the keys that work everywhere.
class HelpPanel : public QDialog {
    Q_OBJECT
public:
    HelpPanel(const UiContext& ui, const std::string& screenId, const QString& screenTitle,
              QWidget* parent = nullptr);
};

}  // namespace shell
