/*
 * Lets the user set today's rate for each daily-rate item and save the changed ones together. A
 * live query lists the items with their stored rate for today and their previous rate. `arrived`
 * either refreshes the existing rows in place or rebuilds the grid through `rebuild`. Rows are
 * first kept as data and get their widgets in batches through `buildRows`. Each row's `box` holds
 * what its field shows, and comparing it with the stored rate drives the trend text, the tick, the
 * counts and `changedRates`. `save` writes those changes in one transaction and offers undo, and a
 * navigation guard asks before leaving with unsaved rates.
 */
#include "features/stock/rates_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/dialogs.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::stock {

namespace {

using app::Paise;
using app::stock::DailyRateChange;
using app::stock::NewDailyRate;

// Rows made before the screen is first shown: a screenful is there at once,
// and the rest of a shop's hundreds of daily items follow on the next turn.
constexpr std::size_t kRowsPerTurn = 40;

// Grid columns. Row 0 holds captions for the first three columns, and item rows start at row 1.
// The trend and tick columns have no caption.
enum Column { kItemColumn, kPreviousColumn, kTodayColumn, kTrendColumn, kTickColumn };

// Money without its symbol, used as the box placeholder so it reads like a rate one would type.
QString plainMoney(Paise amount) {
    return QString::fromStdString(
        app::units::formatMoney(amount, {.paise = app::units::PaiseMode::Auto, .symbol = false}));
}

// A label of a rate row. Rows hold short texts and do not wrap: wrapping
// labels make the grid ask every row for its height at every width, and
// with hundreds of rows the screen took seconds to lay out.
QLabel* rowLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = shell::plainLabel(text, parent, name);
    l->setWordWrap(false);
    return l;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = rowLabel(text, parent);
    shell::setTextRole(l, shell::TextRole::Caption);
    return l;
}

}  // namespace

// m_today is read once and captured by value, so the list and every save use the day the screen
// opened.
RatesScreen::RatesScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_today(app::today(context.ui.clock)),
      m_query(context.ui.current, [today = m_today](app::db::Session& s) {
          return app::stock::listDailyRateItems(s, today);
      }) {
    setObjectName("ratesScreen");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    // The empty card is shown only when the list has no items, and its button leads to the stock
    // list.
    m_empty = shell::card(this, "ratesEmpty");
    auto* el = static_cast<QVBoxLayout*>(m_empty->layout());
    el->addWidget(shell::heading(stockText(ui, "ratesEmptyTitle"), m_empty));
    auto* emptyBody = shell::plainLabel(stockText(ui, "ratesEmptyBody"), m_empty);
    emptyBody->setWordWrap(true);
    el->addWidget(emptyBody);
    m_toList = new shell::KeyButton(stockText(ui, "ratesToStockList"), m_empty);
    m_toList->setObjectName("ratesToStockList");
    shell::setButtonKind(m_toList, shell::ButtonKind::Primary);
    shell::Navigator* nav = &m_ctx.nav;
    // The lambda captures the navigator itself, not the screen.
    connect(m_toList, &QPushButton::clicked, this, [nav] { nav->go({"stock.list", nlohmann::json::object()}); });
    el->addWidget(m_toList, 0, Qt::AlignLeft);
    m_empty->hide();
    layout->addWidget(m_empty);

    // The page stays hidden until the first data arrives or the query fails.
    m_page = new QWidget(this);
    auto* pl = new QVBoxLayout(m_page);
    shell::spaceLayout(pl, 0, 3);
    auto* top = new QHBoxLayout;
    shell::spaceLayout(top, 0, 4);
    auto* titles = new QWidget(m_page);
    auto* tl = new QVBoxLayout(titles);
    shell::spaceLayout(tl, 0, 1);
    tl->addWidget(shell::heading(stockText(ui, "ratesTitle"), titles, shell::TextRole::Title));
    m_intro = shell::plainLabel(stockText(ui, "ratesIntro", {{"date", dayText(ui, m_today).toStdString()}}), titles,
                                "ratesIntro");
    m_intro->setWordWrap(true);
    shell::setTone(m_intro, shell::Tone::Muted);
    tl->addWidget(m_intro);
    m_done = shell::plainLabel("", titles, "ratesDone");
    shell::setTextRole(m_done, shell::TextRole::Strong);
    tl->addWidget(m_done);
    top->addWidget(titles, 1);
    pl->addLayout(top);

    m_table = shell::card(m_page, "ratesTable");
    pl->addWidget(m_table);

    auto* footer = new QHBoxLayout;
    shell::spaceLayout(footer, 0, 3);
    m_save = new shell::KeyButton(stockText(ui, "ratesSave") + "  Ctrl+A", m_page);
    m_save->setObjectName("saveRates");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    // Save stays off until refreshCounts finds at least one changed rate.
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    footer->addWidget(m_save);
    m_footer = shell::plainLabel("", m_page, "ratesFooter");
    m_footer->setWordWrap(true);
    footer->addWidget(m_footer, 1);
    m_message = shell::plainLabel("", m_page, "ratesMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    m_message->setWordWrap(true);
    footer->addWidget(m_message, 1);
    pl->addLayout(footer);
    m_page->hide();
    layout->addWidget(m_page);
    layout->addStretch();

    // Ctrl+A does what the Save button does. save itself ignores presses while a save is running.
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    // Leaving with changed rates asks first. answer is called exactly once on each path, and the
    // focus goes back where it was if the user stays.
    m_removeGuard = m_ctx.nav.addGuard([this](const shell::NavEntry&, shell::Navigator::Answer answer) {
        if (changedRates().empty()) return answer(true);
        const auto& texts = m_ctx.ui;
        const QPointer<QWidget> was = QApplication::focusWidget();
        const bool leave = shell::confirm(this, stockText(texts, "leaveTitle"), stockText(texts, "ratesLeaveBody"),
                                          stockText(texts, "leave"), stockText(texts, "stay"), "leaveRates");
        if (!leave && was) was->setFocus();
        answer(leave);
    });

    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { arrived(); });
    // A failure shows the page with its message even when no rows were ever built.
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
        m_page->show();
    });
    m_query.start();
}

// The guard's remover is called only while the navigator still exists. m_navGone is set from the
// connections made in showEvent.
RatesScreen::~RatesScreen() {
    // When the whole window goes, the navigator has gone before its screens.
    if (m_removeGuard && !m_navGone) m_removeGuard();
}

void RatesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ancestor connections are made once, on the first show. A screen never shown keeps m_navGone
    // false.
    if (m_watchingAncestors) return;
    m_watchingAncestors = true;
    // An ancestor going means the window is closing and the navigator is gone.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        connect(w, &QObject::destroyed, this, [this] { m_navGone = true; });
}

// The query has no data yet, so there is nothing to show.
void RatesScreen::arrived() {
    const auto items = m_query.data();
    if (!items) return;
    m_message->hide();
    // The same items as shown (a bill elsewhere only moved their order, or an
    // undo put rates back): the rows stay where the user has them, and only
    // boxes the user has not typed in follow the stored rate.
    const bool sameItems = m_rowsBox && items->size() == m_rows.size() &&
                           std::all_of(items->begin(), items->end(), [this](const auto& i) {
                               return m_rowOf.contains(i.itemId);
                           });
    if (!sameItems) {
        rebuild(*items);
        return;
    }
    for (const auto& item : *items) {
        Row& row = m_rows[m_rowOf.at(item.itemId)];
        // A box is untouched when it still equals the old stored rate. With 4500 stored and shown,
        // a new stored 4800 moves the box to 4800. A box the user changed to 5000 keeps 5000.
        const bool untouched = row.box == (row.item.todayRate ? std::optional(row.item.todayRate->count()) : std::nullopt);
        row.item = item;
        if (untouched) {
            row.box = item.todayRate ? std::optional(item.todayRate->count()) : std::nullopt;
            if (row.field) row.field->setCount(row.box);
        }
        showRow(row);
    }
    refreshCounts();
}

void RatesScreen::rebuild(const Items& items) {
    // What the user typed stays with its item.
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> typed;
    for (const auto& row : m_rows) {
        const auto stored = row.item.todayRate ? std::optional(row.item.todayRate->count()) : std::nullopt;
        if (row.box != stored) typed[row.item.itemId] = row.box;
    }
    const bool hadFocus = m_rowsBox && m_rowsBox->isAncestorOf(QApplication::focusWidget());
    setUpdatesEnabled(false);
    // The rows' widgets go together with their grid.
    setFocusProxy(nullptr);
    // Deleting the rows box deletes every row widget with it. m_rows is cleared below before any
    // of its pointers are used again.
    delete m_rowsBox;
    m_rowsBox = new QWidget(m_table);
    m_grid = new QGridLayout(m_rowsBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(shell::space(4));
    m_grid->setVerticalSpacing(shell::space(2));
    m_grid->setColumnStretch(kItemColumn, 1);
    const std::pair<Column, const char*> headers[] = {
        {kItemColumn, "ratesItem"}, {kPreviousColumn, "ratesYesterday"}, {kTodayColumn, "ratesToday"}};
    for (const auto& [column, key] : headers)
        m_grid->addWidget(caption(stockText(m_ctx.ui, key), m_rowsBox), 0, column);
    m_table->layout()->addWidget(m_rowsBox);
    m_rows.clear();
    m_rowOf.clear();
    // The new rows start as data only. buildRows then makes widgets for the first kRowsPerTurn of
    // them.
    m_built = 0;
    for (const auto& item : items) {
        Row row;
        row.item = item;
        row.box = item.todayRate ? std::optional(item.todayRate->count()) : std::nullopt;
        if (const auto it = typed.find(item.itemId); it != typed.end()) row.box = it->second;
        m_rowOf.emplace(item.itemId, m_rows.size());
        m_rows.push_back(std::move(row));
    }
    m_empty->setVisible(m_rows.empty());
    m_page->setVisible(!m_rows.empty());
    buildRows(kRowsPerTurn);
    setUpdatesEnabled(true);
    refreshCounts();
    // With no items, the focus goes to the stock-list button.
    if (m_rows.empty()) {
        setFocusProxy(m_toList);
        m_toList->setFocus();
        return;
    }
    // Row 0 has its widgets, since buildRows built at least the first row whenever rows exist.
    setFocusProxy(m_rows[0].field);
    // The first box takes the focus only when m_focusFirst is set or the focus was inside the old
    // rows.
    if (m_focusFirst || hadFocus) {
        m_focusFirst = false;
        m_rows[0].field->setFocus(Qt::TabFocusReason);
        m_rows[0].field->input()->selectAll();
    }
}

void RatesScreen::buildRows(std::size_t upTo) {
    // upTo is capped at the row count, and a range already built returns at once.
    const std::size_t end = std::min(upTo, m_rows.size());
    if (m_built >= end) return;
    // Widgets added to a grid on screen are shown one at a time, each laying
    // the whole grid out again: hundreds of rows took seconds. Added while the
    // grid is hidden, they are shown and laid out together.
    const bool shown = m_rowsBox->isVisible();
    // Hiding the rows box takes the focus from the box being typed in. The focused widget, its
    // selection or its cursor are saved here and put back after.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusInRows = shown && focused && m_rowsBox->isAncestorOf(focused);
    auto* edit = qobject_cast<QLineEdit*>(focused.data());
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;
    const int cursor = edit ? edit->cursorPosition() : 0;
    setUpdatesEnabled(false);
    if (shown) m_rowsBox->hide();
    for (; m_built < end; ++m_built) buildRow(m_built);
    if (shown) m_rowsBox->show();
    setUpdatesEnabled(true);
    if (focusInRows && focused) {
        focused->setFocus();
        if (edit && selectionStart >= 0)
            edit->setSelection(selectionStart, selectionLength);
        else if (edit)
            edit->setCursorPosition(cursor);
    }
    // The rest is scheduled with a zero-delay timer. QPointer skips the call if the screen is
    // gone, and later calls with nothing left to build return at once.
    if (m_built < m_rows.size()) {
        // The first screenful is there at once; the rest follows on the next turn.
        const QPointer<RatesScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->buildRows(self->m_rows.size());
        });
    }
}

void RatesScreen::buildRow(std::size_t index) {
    const auto& ui = m_ctx.ui;
    Row& row = m_rows[index];
    // Grid row is index + 1 because row 0 holds the captions.
    const int r = static_cast<int>(index) + 1;
    const Names names = shownNames(ui, row.item.name, row.item.nameLocal);

    auto* nameBox = new QVBoxLayout;
    nameBox->setSpacing(0);
    auto* name = rowLabel(names.main, m_rowsBox);
    shell::setTextRole(name, shell::TextRole::Strong);
    nameBox->addWidget(name);
    // The caption gives the per-unit text, plus the item's second name when there is one.
    QString detail = stockText(ui, "ratesPerUnit", {{"unit", unitLabel(ui, row.item.unit).toStdString()}});
    if (!names.second.isEmpty()) detail += QStringLiteral("  ·  ") + names.second;
    nameBox->addWidget(caption(detail, m_rowsBox));
    m_grid->addLayout(nameBox, r, kItemColumn);

    row.previous = rowLabel("", m_rowsBox, "ratesPrevious");
    m_grid->addWidget(row.previous, r, kPreviousColumn);

    auto options = shell::NumberField::money();
    options.calculator = shell::CalculatorKey::Hidden;
    row.field = new shell::NumberField(ui, options, m_rowsBox);
    row.field->setObjectName("todayRate");
    row.field->setCount(row.box);
    if (row.item.previousRate) row.field->input()->setPlaceholderText(plainMoney(*row.item.previousRate));
    row.field->setMinimumWidth(shell::space(28));
    // These lambdas capture the index. That holds because m_rows is only replaced in rebuild,
    // after these widgets are deleted.
    connect(row.field, &shell::NumberField::valueChanged, this, [this, index] { boxChanged(index); });
    // Enter moves to the next row's box, or to Save after the last row.
    connect(row.field, &shell::NumberField::entered, this, [this, index] { moveOn(index + 1); });
    m_grid->addWidget(row.field, r, kTodayColumn);

    row.trend = rowLabel("", m_rowsBox, "ratesTrend");
    m_grid->addWidget(row.trend, r, kTrendColumn);
    row.tick = rowLabel(stockText(ui, "ratesSet"), m_rowsBox, "ratesSet");
    shell::setTone(row.tick, shell::Tone::Good);
    m_grid->addWidget(row.tick, r, kTickColumn);
    // Tab goes from box to box, in the rows' order.
    if (index > 0 && m_rows[index - 1].field) QWidget::setTabOrder(m_rows[index - 1].field, row.field);
    showRow(row);
}

void RatesScreen::showRow(Row& row) {
    // Rows not yet built have no widgets, but arrived still calls this for every row.
    if (!row.field) return;
    const auto& ui = m_ctx.ui;
    const auto& item = row.item;
    if (item.previousRate) {
        row.previous->setText(moneyText(*item.previousRate) + "\n" + dayText(ui, item.previousDate));
        row.field->input()->setPlaceholderText(plainMoney(*item.previousRate));
    } else {
        row.previous->setText(stockText(ui, "ratesNone"));
        row.field->input()->setPlaceholderText({});
    }

    if (item.previousRate && row.box) {
        // The change is in paise. Previous 4500 and box 4800 give +300, shown as a rise with the
        // warning tone; a fall gets the good tone.
        const std::int64_t change = *row.box - item.previousRate->count();
        const std::string amount = moneyText(Paise{change < 0 ? -change : change}).toStdString();
        if (change > 0) {
            row.trend->setText(stockText(ui, "ratesUp", {{"amount", amount}}));
            shell::setTone(row.trend, shell::Tone::Warning);
        } else if (change < 0) {
            row.trend->setText(stockText(ui, "ratesDown", {{"amount", amount}}));
            shell::setTone(row.trend, shell::Tone::Good);
        } else {
            row.trend->setText(stockText(ui, "ratesSame"));
            shell::setTone(row.trend, shell::Tone::Muted);
        }
    } else {
        row.trend->clear();
    }
    // The tick shows only when the box equals the rate already stored for today.
    row.tick->setVisible(item.todayRate && row.box == item.todayRate->count());
}

void RatesScreen::boxChanged(std::size_t index) {
    Row& row = m_rows[index];
    // The row's box follows its field before the trend and counts are redrawn.
    row.box = row.field->count();
    showRow(row);
    refreshCounts();
}

void RatesScreen::moveOn(std::size_t index) {
    // The box left behind shows its rate plainly, not as text still selected.
    if (index > 0 && m_rows[index - 1].field) m_rows[index - 1].field->input()->deselect();
    // Past the last row, the focus goes to Save only when there is something to save.
    if (index >= m_rows.size()) {
        if (m_save->isEnabled()) m_save->setFocus(Qt::TabFocusReason);
        return;
    }
    // Makes sure the target row has its widgets before it is focused.
    buildRows(index + 1);
    auto* field = m_rows[index].field;
    // As Tab does: the next box has its text selected, ready to type over.
    field->setFocus(Qt::TabFocusReason);
    field->input()->selectAll();
    // The nearest enclosing scroll area is scrolled so the box can be seen.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(field);
            break;
        }
}

std::vector<NewDailyRate> RatesScreen::changedRates() const {
    std::vector<NewDailyRate> out;
    for (const auto& row : m_rows) {
        // An emptied box keeps the old rate.
        if (!row.box) continue;
        // A box equal to today's stored rate is not a change. With no stored rate, any filled box
        // counts.
        if (row.item.todayRate && *row.box == row.item.todayRate->count()) continue;
        out.push_back({row.item.itemId, Paise{*row.box}});
    }
    return out;
}

void RatesScreen::refreshCounts() {
    const auto& ui = m_ctx.ui;
    // Done counts every filled box, including ones equal to the stored rate.
    const auto done = std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.box.has_value(); });
    m_done->setText(stockText(ui, "ratesDone", {{"done", static_cast<std::int64_t>(done)},
                                                 {"total", static_cast<std::int64_t>(m_rows.size())}}));
    const auto changed = static_cast<std::int64_t>(changedRates().size());
    m_footer->setText(changed > 0 ? stockText(ui, "ratesChanged", {{"count", changed}}) : stockText(ui, "ratesHint"));
    shell::setTone(m_footer, changed > 0 ? shell::Tone::Normal : shell::Tone::Muted);
    // Save is allowed only with changes and no save already running.
    m_save->setEnabled(changed > 0 && !m_saving);
}

void RatesScreen::save() {
    if (m_saving) return;
    for (auto& row : m_rows) {
        // Invalid boxes stop the save. Unbuilt rows have no field and are skipped, and their box
        // holds the stored rate anyway.
        if (row.field && !row.field->isValid()) {
            m_message->setText(row.field->error());
            m_message->show();
            row.field->setFocus();
            return;
        }
    }
    const auto rates = changedRates();
    if (rates.empty()) return;
    m_message->hide();
    m_saving = true;
    m_save->setEnabled(false);

    // User id 0 stands for no signed-in user.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock& clock = m_ctx.ui.clock;
    const std::string day = m_today;
    shell::onCurrentBook<std::vector<DailyRateChange>>(
        m_ctx.ui.current, this,
        [rates, day, userId, &clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                return app::stock::saveDailyRates(tx, rates, day, userId, clock);
            });
        },
        [this, rates, day, userId](std::future<std::vector<DailyRateChange>>& result) {
            // m_saving is cleared before the result is read, so Save comes back after both success
            // and failure.
            m_saving = false;
            std::vector<DailyRateChange> changes;
            try {
                changes = result.get();
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                m_message->show();
                refreshCounts();
                return;
            }
            // Stored now: the boxes show ticks until the fresh list arrives.
            for (const auto& r : rates)
                if (const auto it = m_rowOf.find(r.itemId); it != m_rowOf.end()) {
                    Row& row = m_rows[it->second];
                    row.item.todayRate = r.rate;
                    showRow(row);
                }
            refreshCounts();
            // Undo is offered only when the context has an undo toast. It reverses the returned
            // changes in one transaction.
            if (!m_ctx.undo) return;
            const app::Clock* const now = &m_ctx.ui.clock;
            m_ctx.undo->showNotice(
                stockText(m_ctx.ui, "ratesSaved", {{"count", static_cast<std::int64_t>(changes.size())}}), {},
                [changes, day, userId, now](app::db::Session& s) {
                    s.transaction(
                        [&](app::db::Tx& tx) { app::stock::undoDailyRates(tx, changes, day, userId, *now); });
                });
        });
}

}  // namespace features::stock
