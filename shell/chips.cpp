/*
 * Builds the bordered card and the filter chip row. setChips turns code/label pairs into checkable
 * buttons in an exclusive group, laid out by a FlowLayout, and a click records that chip's code
 * and emits chosen.
 */
#include "shell/chips.h"

#include <QVBoxLayout>

#include "shell/app_shell.h"
#include "shell/flow_layout.h"
#include "shell/theme.h"

namespace shell {

QWidget* card(QWidget* parent, const char* name) {
    auto* frame = new QWidget(parent);
    markCard(frame);
    if (name) frame->setObjectName(name);
    spaceLayout(new QVBoxLayout(frame), 3, 2);
    return frame;
}

ChipRow::ChipRow(const char* name, QWidget* parent)
    : QWidget(parent), m_layout(new FlowLayout(this)), m_group(new QButtonGroup(this)) {
    setObjectName(name);
    spaceLayout(m_layout, 0, 2);
    m_group->setExclusive(true);
}

void ChipRow::setChips(const std::vector<std::pair<std::string, QString>>& chips, const std::string& checked) {
    m_current = checked;
    // Same chips as before: only the checked state and the focus proxy move, so the existing
    // buttons, and any focus on them, are kept.
    if (chips == m_chips) {
        for (auto* b : m_group->buttons()) {
            b->setChecked(b->property("code").toString().toStdString() == checked);
            if (b->isChecked()) setFocusProxy(b);
        }
        return;
    }
    m_chips = chips;
    // Old buttons leave the group and are deleted later; the layout items that held them are then
    // freed.
    for (auto* b : m_group->buttons()) {
        m_group->removeButton(b);
        b->deleteLater();
    }
    while (auto* item = m_layout->takeAt(0)) delete item;
    for (const auto& [code, label] : chips) {
        auto* b = new KeyButton(label, this);
        setButtonKind(b, ButtonKind::Chip);
        b->setCheckable(true);
        b->setObjectName(objectName() + "-" + QString::fromStdString(code));
        b->setProperty("code", QString::fromStdString(code));
        b->setChecked(code == checked);
        if (code == checked) setFocusProxy(b);  // Tab into the row lands on the chosen chip
        m_group->addButton(b);
        m_layout->addWidget(b);
        // The group's exclusivity unchecks the other chips; m_current follows the click without
        // any call to setChips.
        connect(b, &QPushButton::clicked, this, [this, b, code] {
            m_current = code;
            setFocusProxy(b);
            emit chosen();
        });
    }
}

}  // namespace shell
