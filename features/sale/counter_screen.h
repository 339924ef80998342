#pragma once

#include <QWidget>
#include <vector>

#include "shell/navigation.h"
#include "shell/ui_context.h"

class QGridLayout;
class QPushButton;

namespace features::sale {

class BillScreen;

// Counter mode: the same bill, full screen with larger type, and the twelve
// most used items as tiles under the lines, one tap each.
class CounterScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kTiles = 12;

    CounterScreen(const shell::ScreenContext& context, const shell::NavEntry& entry, QWidget* parent = nullptr);
    BillScreen* bill() const { return m_bill; }
    int tileCount() const { return static_cast<int>(m_tiles.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillTiles();
    void placeTiles();

    shell::ScreenContext m_ctx;
    BillScreen* m_bill = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<QPushButton*> m_tiles;
    int m_columns = 0;
};

}  // namespace features::sale
