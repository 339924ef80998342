/*
 * Runs the window's single undo notice. begin shows a message with details, sets a deadline on the
 * UiContext clock and keeps the undo as an AsyncUndo. undo() runs it once, and finish shows the
 * outcome for a shorter time. Each notice gets a fresh id, and each completion callback carries
 * the id it started with, so a result that arrives after a newer notice, or after the widget is
 * gone, is dropped. The QTimer only polls tick every 100 ms, while the notice closes in tick, in
 * hideEvent, or when undo finds the time is up.
 */
#include "shell/undo_toast.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "app/db/current_book.h"
#include "shell/async.h"
#include "shell/keys.h"
#include "shell/labels.h"

namespace shell {

UndoToast::UndoToast(UiContext ui, KeyDispatcher& keys, QWidget* parent) : QFrame(parent), m_ui(ui) {
    setObjectName("undoToast");
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    m_message = plainLabel("", this);
    m_message->setObjectName("undoMessage");
    texts->addWidget(m_message);
    m_detailsBox = new QVBoxLayout;
    texts->addLayout(m_detailsBox);
    row->addLayout(texts, 1);
    m_undoButton = new QPushButton(m_ui.text("common", "undo") + "  Ctrl+Z", this);
    m_undoButton->setObjectName("undoButton");
    connect(m_undoButton, &QPushButton::clicked, this, [this] { undo(); });
    row->addWidget(m_undoButton);
    outer->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("undoBar");
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(4);
    // The bar counts milliseconds, 0 to 10000, and tick sets it to the time left.
    m_bar->setRange(0, static_cast<int>(kOpenFor.count()));
    outer->addWidget(m_bar);

    m_timer = new QTimer(this);
    // The bar and the closing follow the clock and not the number of timeouts, so under a fixed
    // clock nothing changes until the clock moves.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &UndoToast::tick);
    // The dispatcher may go before this widget (the shell's members go before
    // its children): only take the shortcut back while it is still there.
    QPointer<KeyDispatcher> dispatcher(&keys);
    // Only while the notice can be seen: not behind the lock screen or the shop picker.
    auto remove = keys.add({"Ctrl+Z"}, [this] { return isVisible() && undo(); });
    // Runs in the destructor. If the dispatcher was destroyed first, the QPointer is null and the
    // removal is skipped.
    m_unregister = [dispatcher, remove] {
        if (dispatcher) remove();
    };
    // Hidden until the first notice; hideEvent does nothing at this point, since m_id is still 0.
    setVisible(false);
}

UndoToast::~UndoToast() { m_unregister(); }

void UndoToast::showNotice(const QString& message, const QStringList& details, BookUndo undo) {
    // The undo belongs to the book the action was made in: after a switch of
    // shop it must not land in another one.
    std::weak_ptr<app::db::Book> madeIn;
    // With no book open, madeIn stays empty, and the undo later fails with the "no company is
    // open" error.
    if (m_ui.current.isOpen()) madeIn = m_ui.current.get();
    app::db::CurrentBook* current = &m_ui.current;
    begin(message, details, [current, madeIn, undo = std::move(undo)](Done done) {
        const auto book = madeIn.lock();
        // The undo is refused unless the very same Book object is still open: a closed book,
        // another shop or a reopened book all refuse.
        if (!book || !current->isOpen() || current->get() != book) {
            done(std::make_exception_ptr(std::runtime_error("no company is open")));
            return;
        }
        // The outcome is wanted even if this toast has gone: `done` checks for itself.
        onBook<void>(book, QCoreApplication::instance(), [undo](app::db::Session& s) { undo(s); },
                     [done](std::future<void>& result) {
                         // An exception from the undo, rethrown by get(), becomes the failure
                         // passed to done; success passes null.
                         std::exception_ptr failure;
                         try {
                             result.get();
                         } catch (...) {
                             failure = std::current_exception();
                         }
                         done(failure);
                     });
    });
}

void UndoToast::showNoticeAsync(const QString& message, const QStringList& details, AsyncUndo undo) {
    begin(message, details, std::move(undo));
}

void UndoToast::begin(const QString& message, const QStringList& details, AsyncUndo undo) {
    // Ids start at 1 and only grow, so 0 can mean that no notice is shown.
    m_id = ++m_lastId;
    m_state = UndoState::Open;
    m_undo = std::move(undo);
    m_until = m_ui.clock.now() + kOpenFor;
    m_message->setText(message);
    // The old detail labels are deleted along with their layout items before the new lines are
    // added.
    while (auto* item = m_detailsBox->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : details) m_detailsBox->addWidget(plainLabel(line, this));
    m_undoButton->setVisible(true);
    m_undoButton->setEnabled(true);
    m_bar->setVisible(true);
    m_bar->setValue(static_cast<int>(kOpenFor.count()));
    setVisible(true);
    raise();
    m_timer->start();
}

bool UndoToast::undo() {
    // Refuses when the notice is closed, while undoing and while showing an outcome, so a second
    // Ctrl+Z never runs the undo twice.
    if (m_id == 0 || m_state != UndoState::Open) return false;
    // The time is checked here as well, because tick may not have run since the deadline passed.
    if (m_ui.clock.now() >= m_until) {
        closeNotice();
        return false;
    }
    m_state = UndoState::Undoing;
    m_undoButton->setEnabled(false);
    m_bar->setVisible(false);
    // The callback may come after this widget is deleted; the QPointer then turns it into a no-op.
    QPointer<UndoToast> self(this);
    const std::uint64_t id = m_id;
    // Copied because closeNotice or a new notice would reset m_undo while the action is still
    // running.
    const AsyncUndo action = m_undo;
    try {
        action([self, id](std::exception_ptr failure) {
            if (auto* const m = self.data()) m->finish(id, failure);
        });
    } catch (...) {
        // A synchronous throw is treated as a reported failure. If done was already called before
        // the throw, the state is no longer Undoing, so finish ignores this second call.
        finish(id, std::current_exception());
    }
    return true;
}

void UndoToast::finish(std::uint64_t id, std::exception_ptr failure) {
    // A newer notice took the place of this one: its outcome is not shown.
    if (id != m_id || m_state != UndoState::Undoing) return;
    m_state = failure ? UndoState::Failed : UndoState::Undone;
    m_message->setText(failure ? m_ui.errorText(failure) : m_ui.text("common", "undone"));
    while (auto* item = m_detailsBox->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_undoButton->setVisible(false);
    // The outcome stays for kOutcomeFor from now, and then tick closes it. The bar stays hidden,
    // since undo hid it.
    m_until = m_ui.clock.now() + kOutcomeFor;
}

void UndoToast::tick() {
    if (m_id == 0) return;
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(m_until - m_ui.clock.now());
    // While undoing, the deadline is ignored, so a slow undo is never closed before its outcome
    // arrives.
    if (m_state == UndoState::Undoing) return;
    if (left.count() <= 0) {
        closeNotice();
        return;
    }
    // Only an open notice moves the bar; an outcome just waits out its time.
    if (m_state == UndoState::Open) m_bar->setValue(static_cast<int>(left.count()));
}

void UndoToast::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // A hide during Undoing keeps the notice, so that finish can still record the outcome.
    if (m_id != 0 && m_state != UndoState::Undoing) closeNotice();
}

void UndoToast::closeNotice() {
    // Setting the id back to 0 makes any late finish for this notice a no-op, and clearing m_undo
    // drops what the undo captured.
    m_id = 0;
    m_undo = nullptr;
    m_timer->stop();
    setVisible(false);
}

}  // namespace shell
