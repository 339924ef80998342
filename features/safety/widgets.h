#pragma once

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/text/language.h"
#include "app/text/time_text.h"
#include "shell/labels.h"
#include "shell/ui_context.h"

namespace features::safety {

using shell::plainLabel;
using shell::heading;
// A bordered card with a vertical layout.
QWidget* card(QWidget* parent, const char* name = nullptr);

QString safetyText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

using app::text::timeText;
using app::text::whenText;
using app::text::calendarDaysBetween;

// A row of filter chips: one checked at a time, chosen by click, Space or Enter.
class ChipRow : public QWidget {
    Q_OBJECT
public:
    explicit ChipRow(const char* name, QWidget* parent = nullptr);
    // Rebuilt only when the chips differ; the checked one stays when present.
    void setChips(const std::vector<std::pair<std::string, QString>>& chips, const std::string& checked);
    const std::string& current() const { return m_current; }

signals:
    void chosen();

private:
    QLayout* m_layout;
    QButtonGroup* m_group;
    std::vector<std::pair<std::string, QString>> m_chips;
    std::string m_current;
};

}  // namespace features::safety
