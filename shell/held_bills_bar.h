#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/sale/held_bills.h"
#include "shell/live_query.h"
#include "shell/navigation.h"
#include "shell/ui_context.h"

class QHBoxLayout;
class QPushButton;

namespace shell {

using app::sale::HeldBill;

// The screen stored with the bill; when that cannot be read, the bill screen
// on the bill's draft.
NavEntry heldBillTarget(const HeldBill& bill);

// The footer strip of bills on hold: each one a button (the party, else the
// label, else "Bill {n}"; the total; "Ctrl+{n}" for the first five), the one
// being worked on lit. Read live from the book.
class HeldBillsBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyed = 5;

    explicit HeldBillsBar(const UiContext& ui, QWidget* parent = nullptr);
    ~HeldBillsBar() override;

    void start();
    // Ctrl+1 … Ctrl+5: whether a held bill is at that position (1-based).
    bool open(int position);
    // Lights the bill the shown screen is working on.
    void setCurrent(const NavEntry& entry);
    int count() const { return static_cast<int>(m_bills.size()); }

signals:
    void openRequested(const NavEntry& target);

private:
    void rebuild();

    UiContext m_ui;
    std::unique_ptr<LiveQuery<std::vector<HeldBill>>> m_query;
    std::vector<HeldBill> m_bills;
    std::vector<QPushButton*> m_buttons;
    QHBoxLayout* m_row = nullptr;
    NavEntry m_current;
};

}  // namespace shell
