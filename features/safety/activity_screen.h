#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>
#include <string>

#include "app/core/clock.h"
#include "app/db/value.h"
#include "app/users/users.h"
#include "features/safety/widgets.h"
#include "features/safety/services.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::safety {

enum class Period { Today, Week, Month, All };

// Where a period starts, as the stored UTC text: local midnight of today, of
// the last Monday (today when it is Monday) or of the 1st; "" for all time.
std::string periodStart(Period period, app::Clock::TimePoint now);

// Every change to the books, newest first, at most 400 lines, by period, kind
// and person.
class ActivityScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 400;

    ActivityScreen(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);

private:
    void requery();
    void render();
    void showPeople();

    shell::ScreenContext m_ctx;
    shell::LiveQuery<app::db::Rows> m_query;
    shell::LiveQuery<std::vector<app::users::User>> m_people;
    ChipRow* m_period;
    ChipRow* m_kind;
    ChipRow* m_person;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_footer;
};

}  // namespace features::safety
