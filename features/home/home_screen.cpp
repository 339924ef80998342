/*
 * Builds the home screen: the shop's name, today's date with long weekday and month names, and a
 * two-column grid of action buttons. An action is offered only when its route is registered, and
 * shown buttons keep the order of the table. The first one shown is primary and the rest are card
 * buttons. A click goes to the action's route, with a "tab" parameter when the action has one.
 */
#include "features/home/home_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/text/date_format.h"
#include "shell/navigation.h"
#include "shell/icons.h"
#include "shell/theme.h"

namespace features::home {

HomeScreen::HomeScreen(const shell::ScreenContext& context, QWidget* parent) : QWidget(parent) {
    setObjectName("homeScreen");
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromStdString(context.shopName), this);
    name->setObjectName("shopName");
    name->setTextFormat(Qt::PlainText);
    shell::setTextRole(name, shell::TextRole::Display);
    layout->addWidget(name);

    using namespace app::text;
    // today() is split at fixed positions, so this relies on a year-month-day string with dashes
    // at positions 4 and 7.
    const std::string localToday = app::today(context.ui.clock);
    const CalendarDate date{std::stoi(localToday.substr(0, 4)), std::stoi(localToday.substr(5, 2)),
                            std::stoi(localToday.substr(8, 2))};
    auto* dateLabel = new QLabel(QString::fromStdString(formatDate(
                                     context.ui.language.get(), date,
                                     {DayStyle::Numeric, MonthStyle::Long, YearStyle::Numeric,
                                      WeekdayStyle::Long, HourStyle::Omit})),
                                 this);
    dateLabel->setObjectName("today");
    dateLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(dateLabel);

    // The four things a shop does all day, each with the key that does it
    // from anywhere. A screen this program does not have is left out rather
    // than shown as a button that leads nowhere.
    struct Action {
        const char* key;
        const char* hint;
        const char* route;
        const char* tab;
        const char* icon;
    };
    // key is both the text key and the button's object name, hint is the shortcut shown after the
    // label, and tab becomes the "tab" navigation parameter when it is not null.
    const Action actions[] = {
        {"homeNewBill", "F8", "sale.bill", nullptr, "newBill"},
        {"homeMoneyIn", "F6", "money.inout", "in", "moneyIn"},
        {"homePurchase", "F9", "purchase.entry", nullptr, "goodsCame"},
        {"homeMoneyOut", "F5", "money.inout", "out", "moneyOut"},
    };
    auto* grid = new QGridLayout;
    shell::spaceLayout(grid, 0, 3);
    int i = 0;
    for (const auto& a : actions) {
        // An unregistered route leaves no button and no gap, and i does not advance.
        if (!context.registry.has(a.route)) continue;
        auto* b = new QPushButton(context.ui.text("shell", a.key) + QStringLiteral("  ") + a.hint, this);
        b->setObjectName(a.key);
        // i counts shown buttons only. If "sale.bill" is missing, the next action shown becomes
        // the primary one.
        const auto kind = i == 0 ? shell::ButtonKind::Primary : shell::ButtonKind::Card;
        shell::setButtonKind(b, kind);
        b->setIcon(shell::icon(a.icon, kind));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // one height for the four tiles
        // Actions without a tab navigate with an empty JSON object rather than null.
        nlohmann::json params = nlohmann::json::object();
        if (a.tab) params["tab"] = a.tab;
        // The navigator is held by pointer, so context.nav must outlive the buttons that call it.
        shell::Navigator* nav = &context.nav;
        const std::string route = a.route;
        connect(b, &QPushButton::clicked, this, [nav, route, params] { nav->go({route, params}); });
        // Two per row: the third shown button (i = 2) goes to row 1, column 0.
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }
    layout->addLayout(grid);
    layout->addStretch();
}

}  // namespace features::home
