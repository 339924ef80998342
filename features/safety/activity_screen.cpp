/*
 * Shows the activity log. Three chip rows pick a period, a kind and a person. requery turns them
 * into an ActivityFilter and hands a new query to the live query m_query, and each data change
 * redraws the list grouped by local day. A second live query, m_people, lists active users; the
 * person chips are filled from it and shown only when there is more than one user. The constructor
 * calls requery before starting m_query, so the first run uses the real filter.
 */
#include "features/safety/activity_screen.h"

#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <optional>

#include "app/safety/activity_log.h"
#include "app/safety/describe_activity.h"
#include "app/text/date_format.h"
#include "shell/list_rows.h"

namespace features::safety {

// Returns the start of the period, taken at local midnight, as a UTC ISO string; All gives an
// empty string. For Week, (tm_wday + 6) % 7 counts the days since Monday: Sunday 0 gives 6, and
// Wednesday 3 gives 2. A Wednesday the 2nd becomes day 0, which mktime turns into the last day of
// the month before, that Monday.
std::string periodStart(Period period, app::Clock::TimePoint now) {
    if (period == Period::All) return "";
    std::tm tm = app::localTime(now);
    if (period == Period::Week) tm.tm_mday -= (tm.tm_wday + 6) % 7;  // back to Monday
    if (period == Period::Month) tm.tm_mday = 1;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;  // midnight as the zone has it that day
    return app::isoUtc(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

namespace {

// Any code not listed, week included, gives Week, which is also the chip row's default.
Period periodOf(const std::string& code) {
    if (code == "today") return Period::Today;
    if (code == "month") return Period::Month;
    if (code == "all") return Period::All;
    return Period::Week;
}

}  // namespace

ActivityScreen::ActivityScreen(const shell::ScreenContext& context, Services&, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current, [](app::db::Session&) { return app::db::Rows(); }),
      m_people(context.ui.current, [](app::db::Session& s) { return app::users::activeUsers(s); }) {
    setObjectName("activityScreen");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(safetyText(ui, "activitySubtitle"), this));
    m_period = new ChipRow("periodChips", this);
    m_period->setChips({{"today", safetyText(ui, "periodToday")},
                        {"week", safetyText(ui, "periodWeek")},
                        {"month", safetyText(ui, "periodMonth")},
                        {"all", safetyText(ui, "periodAll")}},
                       "week");
    layout->addWidget(m_period);
    m_kind = new ChipRow("kindChips", this);
    m_kind->setChips({{"all", safetyText(ui, "kindAll")},
                      {"money", safetyText(ui, "kindMoney")},
                      {"safety", safetyText(ui, "kindSafety")}},
                     "all");
    layout->addWidget(m_kind);
    m_person = new ChipRow("personChips", this);
    m_person->setVisible(false);
    layout->addWidget(m_person);
    m_list = new QListWidget(this);
    m_list->setObjectName("activityList");
    m_list->setWordWrap(true);
    shell::useRowDelegate(m_list);
    layout->addWidget(m_list, 1);
    m_empty = plainLabel(safetyText(ui, "activityEmpty") + "\n" + safetyText(ui, "activityEmptyBody"), this,
                         "activityEmpty");
    m_empty->setVisible(false);
    layout->addWidget(m_empty);
    layout->addStretch();  // takes the room of the list while it is hidden
    m_footer = plainLabel("", this, "activityFooter");
    layout->addWidget(m_footer);

    // A choice on any chip row reruns the query with the new filter.
    for (auto* chips : {m_period, m_kind, m_person}) connect(chips, &ChipRow::chosen, this, [this] { requery(); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this,
            [this] { m_footer->setText(m_ctx.ui.errorText(m_query.error())); });
    connect(&m_people, &shell::LiveQueryBase::dataChanged, this, [this] { showPeople(); });
    setFocusProxy(m_period);
    m_people.start();
    requery();
    m_query.start();
}

void ActivityScreen::showPeople() {
    const auto people = m_people.data();
    // No people loaded yet: the person chips stay as they are.
    if (!people) return;
    std::vector<std::pair<std::string, QString>> chips{{"all", safetyText(m_ctx.ui, "everyone")}};
    for (const auto& u : *people) chips.emplace_back(std::to_string(u.id), QString::fromStdString(u.name));
    // The filter in effect before the change; a hidden row counts as all, as requery treats it.
    const std::string before = !m_person->isHidden() ? m_person->current() : "all";
    std::string chosen = m_person->current().empty() ? "all" : m_person->current();
    // A chosen person who is no longer among the active users falls back to all.
    if (std::none_of(chips.begin(), chips.end(), [&](const auto& c) { return c.first == chosen; })) chosen = "all";
    m_person->setChips(chips, chosen);
    // With one user or none there is nobody to choose between, so the row stays hidden.
    m_person->setVisible(people->size() > 1);
    const std::string after = !m_person->isHidden() ? m_person->current() : "all";
    // Requery only when the filter in effect changes; a row that has just become visible with all
    // chosen needs none.
    if (before != after) requery();
}

void ActivityScreen::requery() {
    const std::string period = m_period->current();
    const std::string kind = m_kind->current();
    const std::string person = !m_person->isHidden() ? m_person->current() : "all";
    // Chip keys other than all are user ids made by std::to_string, so stoll turns them back.
    const std::optional<std::int64_t> personId =
        person.empty() || person == "all" ? std::nullopt : std::optional(std::stoll(person));
    app::safety::ActivityFilter filter;
    filter.from = periodStart(periodOf(period), m_ctx.ui.clock.now());
    filter.kind = kind == "money" ? app::safety::ActivityKind::Money
                  : kind == "safety" ? app::safety::ActivityKind::Safety
                                     : app::safety::ActivityKind::All;
    filter.userId = personId;
    filter.limit = kMaxRows;
    // The filter is copied into the lambda, so later chip changes do not touch a query already
    // set.
    m_query.setQuery([filter](app::db::Session& s) { return app::safety::listActivity(s, filter); });
}

void ActivityScreen::render() {
    const auto& ui = m_ctx.ui;
    const auto rows = m_query.data();
    // Before the first result there is nothing to draw.
    if (!rows) return;
    m_list->clear();
    const auto language = ui.language.get();
    std::string day;
    for (const auto& r : *rows) {
        app::Clock::TimePoint at{};
        // A time that fails to parse is left at the clock's epoch rather than stopping the list.
        try {
            at = app::parseIsoUtc(r["at"].toText());
        } catch (...) {
        }
        const std::string thisDay = app::localDate(at);
        // A heading is added whenever the local date differs from the row before it, so each day
        // gets one heading only when that day's rows come together.
        if (thisDay != day) {
            day = thisDay;
            using namespace app::text;
            const std::tm tm = app::localTime(at);
            auto* head = new QListWidgetItem(
                QString::fromStdString(formatDate(language, {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                                                  {DayStyle::Numeric, MonthStyle::Long, YearStyle::Numeric,
                                                   WeekdayStyle::Long, HourStyle::Omit})),
                m_list);
            // Enabled but not selectable, so a heading cannot be picked like a row.
            head->setFlags(Qt::ItemIsEnabled);
            QFont bold = head->font();
            bold.setBold(true);
            head->setFont(bold);
        }
        const std::string line =
            app::safety::describeActivity(r["action"].toText(), r["summary"].optText(), language, ui.language.texts());
        // Rows with no user name are put down to the app itself.
        const QString who = r["user_name"].isNull() ? safetyText(ui, "theApp")
                                                    : QString::fromStdString(r["user_name"].toText());
        new QListWidgetItem(QString::fromStdString(line) + "\n" + who + " · " +
                                QString::fromStdString(timeText(language, at)),
                            m_list);
    }
    m_empty->setVisible(rows->empty());
    m_list->setVisible(!rows->empty());
    // The count is of the rows shown, which the filter caps at kMaxRows.
    m_footer->setText(safetyText(ui, "changes", {{"count", std::int64_t(rows->size())}}));
}

}  // namespace features::safety
