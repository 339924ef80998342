#pragma once

#include <QButtonGroup>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QLayout;

namespace shell {

// A bordered card with a vertical layout on the grid.
QWidget* card(QWidget* parent, const char* name = nullptr);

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

}  // namespace shell
