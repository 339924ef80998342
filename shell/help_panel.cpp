/*
 * Builds the F1 help dialog: the screen's title, an intro, the screen's guide split into numbered
 * steps, then a fixed table of keys, all in a scroll area above a Close button. helpKey turns a
 * screen id into a text key, and helpSteps fetches that text and splits it by line, so a guide's
 * steps come straight from the texts store as plain lines.
 */
#include "shell/help_panel.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/labels.h"

namespace shell {

std::string helpKey(std::string_view screenId) {
    std::string key = "help_";
    // Each '.' or '-' becomes '_' and every other character passes through, so "sale.counter"
    // gives "help_sale_counter".
    for (const char c : screenId) key += (c == '.' || c == '-') ? '_' : c;
    return key;
}

std::vector<std::string> helpSteps(const app::text::Texts& texts, app::text::Language language,
                                   std::string_view screenId) {
    std::string key = helpKey(screenId);
    // Whether a guide exists is asked of English only; a screen with no English guide gets
    // helpGeneral, and a guide present in English is then asked for in the reader's language.
    if (!texts.hasText(app::text::Language::En, "settings", key)) key = "helpGeneral";
    const std::string guide = texts.text(language, "settings", key);
    std::vector<std::string> steps;
    std::size_t start = 0;
    // The <= lets the text after the last newline, or an empty guide, be read once; the npos break
    // ends the loop. "a\n\n b \n" gives "a", a skipped blank, "b" and a skipped empty tail.
    while (start <= guide.size()) {
        const auto end = guide.find('\n', start);
        std::string line = guide.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Trimming spaces, tabs and carriage returns drops a trailing \r from CRLF text; a line of
        // only these is skipped.
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos) {
            const auto last = line.find_last_not_of(" \t\r");
            steps.push_back(line.substr(first, last - first + 1));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return steps;
}

HelpPanel::HelpPanel(const UiContext& ui, const std::string& screenId, const QString& screenTitle,
                     QWidget* parent)
    : QDialog(parent) {
    setObjectName("helpPanel");
    setWindowTitle(ui.text("shell", "help"));
    setModal(true);
    resize(520, 560);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    auto* title = heading(screenTitle, body, TextRole::Title);
    layout->addWidget(title);
    layout->addWidget(plainLabel(ui.text("shell", "helpIntro"), body));

    int n = 0;
    for (const auto& step : helpSteps(ui.language.texts(), ui.language.get(), screenId)) {
        // n counts kept lines only, so dropped blank lines leave no gaps, and helpStep-1 onward
        // matches the number shown.
        auto* l = plainLabel(QStringLiteral("%1. ").arg(++n) + QString::fromStdString(step), body);
        l->setObjectName(QStringLiteral("helpStep-%1").arg(n));
        layout->addWidget(l);
    }

    auto* keysTitle = heading(ui.text("shell", "helpKeys"), body);
    layout->addWidget(keysTitle);
    // Each pair is a key as shown, never translated, and the shell text key of its description.
    static const std::pair<const char*, const char*> kKeys[] = {
        {"F8", "keyNewBill"},     {"F9", "keyPurchase"},   {"F6", "keyMoneyIn"},  {"F5", "keyMoneyOut"},
        {"F4", "keyCashToBank"},  {"F7", "keyJournal"},    {"F11", "keyHoldBill"}, {"F12", "keyReprint"},
        {"Ctrl+K", "keyGoTo"},    {"Ctrl+A", "keySave"},   {"Ctrl+P", "keySavePrint"},
        {"Ctrl+Z", "keyUndo"},    {"Esc", "keyBack"},
    };
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [key, text] : kKeys) {
        grid->addWidget(plainLabel(QString::fromLatin1(key), body), row, 0);
        grid->addWidget(plainLabel(ui.text("shell", text), body), row, 1);
        ++row;
    }
    // Column 1 takes the spare width, keeping the key column narrow.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // The Esc in the label is only a hint; Escape reaches QDialog's own handling, which rejects,
    // while this button accepts.
    auto* close = new QPushButton(ui.text("shell", "close") + QStringLiteral("  Esc"), this);
    close->setObjectName("helpClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
    // Focus starts on Close rather than inside the scrolled text.
    close->setFocus();
}

}  // namespace shell
