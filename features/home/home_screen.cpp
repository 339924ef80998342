#include "features/home/home_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/text/date_format.h"
#include "shell/navigation.h"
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

    struct Action {
        const char* key;
        const char* hint;
        const char* route;
        const char* tab;
    };
    const Action actions[] = {
        {"homeNewBill", "F8", "sale.bill", nullptr},
        {"homePurchase", "F9", "purchase.entry", nullptr},
        {"homeMoneyIn", "F6", "money.inout", "in"},
        {"homeKhata", "", "parties.list", nullptr},
    };
    auto* grid = new QGridLayout;
    int i = 0;
    for (const auto& a : actions) {
        QString label = context.ui.text("shell", a.key);
        if (*a.hint) label += QStringLiteral("  ") + a.hint;
        auto* b = new QPushButton(label, this);
        b->setObjectName(a.key);
        b->setMinimumSize(200, 88);
        const shell::ScreenInfo* info = context.registry.find(a.route);
        b->setEnabled(info && info->create);
        nlohmann::json params = nlohmann::json::object();
        if (a.tab) params["tab"] = a.tab;
        shell::Navigator* nav = &context.nav;
        const std::string route = a.route;
        connect(b, &QPushButton::clicked, this, [nav, route, params] { nav->go({route, params}); });
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }
    layout->addLayout(grid);
    layout->addStretch();
}

}  // namespace features::home
