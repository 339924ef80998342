#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/stock/offers.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace features::stock {

// What the offers screen shows: whether the shop uses offers, and its live offers.
struct OffersPage {
    bool switchedOn = false;
    std::vector<app::stock::Offer> offers;
    bool operator==(const OffersPage&) const = default;
};

// "Offers and coupons": the shop's offers in two piles, running now and off
// or over, each a card with its switch, edit and delete.
class OffersScreen : public QWidget {
    Q_OBJECT
public:
    explicit OffersScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

    // The offer dialog, for a new offer or the one with this id.
    void openDialog(std::optional<std::int64_t> offerId = std::nullopt);

private:
    void render();
    QWidget* card(const app::stock::Offer& offer, bool running);
    void setActive(const app::stock::Offer& offer, bool on);
    void remove(const app::stock::Offer& offer);
    void turnOn();
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<OffersPage> m_query;
    bool m_mayEdit = false;

    QPushButton* m_new = nullptr;
    QWidget* m_offBox = nullptr;
    QWidget* m_emptyBox = nullptr;
    QWidget* m_lists = nullptr;
    QLabel* m_runningHeading = nullptr;
    QLabel* m_overHeading = nullptr;
    QGridLayout* m_running = nullptr;
    QGridLayout* m_over = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace features::stock
