/*
 * Moves the app through its phases: boot, the company picker, the setup wizard, PIN entry, ready
 * and locked, over the app book and the current company book. Database work goes through step: the
 * work runs via the runner's offUi, and its result or exception comes back through toUi to an
 * apply callback that updates the fields. Every company open ends in makeCurrent, which ends the
 * running session, swaps the current book and asks for a PIN. enterPin then reaches Ready, while
 * lock, leave and heartbeat end or suspend the session. seedPracticeShop fills a new practice
 * book.
 */
#include "app/books/lifecycle.h"

#include <chrono>

#include "app/books/practice_items.h"
#include "app/books/practice_parties.h"
#include "app/company/company_record.h"
#include "app/company/financial_year.h"
#include "app/db/book_files.h"

namespace app::books {

// Both work and reply run at once on the calling thread, so step, apply included, finishes before
// it returns.
Runner inlineRunner() {
    const auto now = [](std::function<void()> f) { f(); };
    return {now, now};
}

Lifecycle::Lifecycle(db::Commands& cmds, db::CurrentBook& current, const Clock& clock, Runner runner)
    : m_cmds(cmds), m_current(current), m_clock(clock), m_runner(std::move(runner)) {}

Lifecycle::~Lifecycle() {
    // The program is ending and its background work has been joined.
    if (m_app) m_app->close().wait();
}

// m_busy counts steps whose apply has not run yet. alive is a weak reference to m_alive; if it has
// expired by the time the reply runs, apply is skipped and m_busy is left as it was. A throw from
// work reaches apply as error together with a default-constructed R, so R must be default
// constructible.
template <class R>
void Lifecycle::step(std::function<R()> work, std::function<void(R&&, std::exception_ptr)> apply) {
    ++m_busy;
    std::weak_ptr<const bool> alive = m_alive;
    m_runner.offUi([this, alive, work = std::move(work), apply = std::move(apply)]() mutable {
        auto outcome = std::make_shared<std::optional<R>>();
        std::exception_ptr error;
        try {
            outcome->emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        m_runner.toUi([this, alive, outcome, error, apply = std::move(apply)] {
            if (alive.expired()) return;
            --m_busy;
            apply(outcome->has_value() ? std::move(**outcome) : R{}, error);
        });
    });
}

// With no app book there is nothing to read, and done gets no error. On a failed read, m_companies
// keeps its old list.
void Lifecycle::refreshCompanies(Done done) {
    if (!m_app) {
        if (done) done(nullptr);
        return;
    }
    step<std::vector<CompanyRow>>(
        [app = m_app] { return app->run([](db::Session& s) { return listCompanies(s); }).get(); },
        [this, done](std::vector<CompanyRow>&& rows, std::exception_ptr error) {
            if (!error) m_companies = std::move(rows);
            if (done) done(error);
        });
}

// What opening a company book gives the UI thread.
struct Lifecycle::Opened {
    std::shared_ptr<db::Book> book;
    OpenCompany company;
    // Holds the list re-read after stamping; it is used only when listed is true, so a step
    // without the app book keeps the old list.
    std::vector<CompanyRow> companies;
    bool listed = false;  // `companies` was read
};

// Opens the app book and reads the list off the UI thread. With exactly one company, that company
// is opened straight away. A failure there is kept in openError rather than failing the boot: the
// app book is still taken, m_error records the failure and the phase becomes Pick. Only a failure
// with the app book itself gives Phase::Failed.
void Lifecycle::boot(Done done) {
    m_phase = Phase::Boot;
    struct Booted {
        std::shared_ptr<db::Book> app;
        std::vector<CompanyRow> companies;
        std::optional<Opened> opened;
        std::exception_ptr openError;
    };
    step<Booted>(
        [&cmds = m_cmds, &clock = m_clock] {
            Booted b;
            b.app = openAppBook(cmds, clock);
            b.companies = b.app->run([](db::Session& s) { return listCompanies(s); }).get();
            if (b.companies.size() == 1) {
                const CompanyRow row = b.companies.front();
                try {
                    auto book = openCompanyBook(cmds, row.file, clock);
                    // The list is re-read after stamping so that it carries the new
                    // last_opened_at.
                    b.app->run([&](db::Session& s) {
                             stampOpened(s, row.id, clock);
                             b.companies = listCompanies(s);
                         })
                        .get();
                    b.opened = Opened{std::move(book), OpenCompany{row.id, row.name, row.file, false}, {}, false};
                } catch (...) {
                    b.openError = std::current_exception();
                }
            }
            return b;
        },
        [this, done](Booted&& b, std::exception_ptr error) {
            if (error) {
                m_error = error;
                m_phase = Phase::Failed;
            } else {
                m_app = std::move(b.app);
                m_companies = std::move(b.companies);
                // Stays null when the single company opened or when no open was tried.
                m_error = b.openError;
                if (b.opened)
                    makeCurrent(std::move(b.opened->book), std::move(b.opened->company));
                else
                    m_phase = Phase::Pick;
            }
            if (done) done(error);
        });
}

void Lifecycle::makeCurrent(std::shared_ptr<db::Book> book, OpenCompany company) {
    // endSession must run first, so that the session's end is queued on the outgoing book before
    // m_current replaces it. Every open lands on Pin with no user and no lock.
    endSession();
    m_current.set(std::move(book));  // closes the previous book
    m_company = std::move(company);
    m_user.reset();
    m_locked = false;
    m_phase = Phase::Pin;
}

// The open uses the default Refuse, so a missing file fails with bookMissing. Stamping and the
// list refresh happen only after the open succeeds, and only when the app book is open. Without
// it, the list is left as it was.
void Lifecycle::openCompany(const CompanyRow& row, Done done) {
    step<Opened>(
        [&cmds = m_cmds, &clock = m_clock, app = m_app, row] {
            Opened o{openCompanyBook(cmds, row.file, clock), OpenCompany{row.id, row.name, row.file, false}, {}, false};
            if (app) {
                o.companies = app->run([&](db::Session& s) {
                                      stampOpened(s, row.id, clock);
                                      return listCompanies(s);
                                  })
                                  .get();
                o.listed = true;
            }
            return o;
        },
        [this, done](Opened&& o, std::exception_ptr error) {
            if (!error) {
                makeCurrent(std::move(o.book), std::move(o.company));
                if (o.listed) m_companies = std::move(o.companies);
            }
            if (done) done(error);
        });
}

void Lifecycle::openPractice(Reset reset, Done done) {
    // With Reset::Yes while the practice book is current, the UI side drops it first: the session
    // is ended, m_current is released and the phase returns to Pick. A reference is kept so the
    // off-UI work can close the book before deleting its files.
    std::shared_ptr<db::Book> open;
    if (reset == Reset::Yes && m_current.isOpen() && m_current.get()->file() == kPracticeFile) {
        // The practice book must really be closed before its files go.
        open = m_current.get();
        endSession();
        m_current.set(nullptr);
        m_user.reset();
        m_phase = Phase::Pick;
    }
    step<Opened>(
        [&cmds = m_cmds, &clock = m_clock, reset, open]() mutable {
            if (reset == Reset::Yes) {
                // If the old book cannot be closed, stop here rather than
                // delete files under an open book.
                if (open) open->close().get();
                open.reset();
                db::deleteBookFiles(cmds, kPracticeFile);
            }
            // Create lets the practice book be made on first use or after a reset.
            auto book = openCompanyBook(cmds, kPracticeFile, clock, IfMissing::Create);
            const auto name = book->run([&](db::Session& s) {
                                      // Only an empty company table is seeded, so reopening keeps
                                      // whatever was done in practice.
                                      if (s.select("SELECT 1 FROM company").empty()) seedPracticeShop(s, clock);
                                      return company::readCompany(s).name;
                                  })
                                  .get();
            // The practice book is opened without an app-book row, so the id is empty and listed
            // stays false.
            return Opened{std::move(book), OpenCompany{std::nullopt, name, kPracticeFile, true}, {}, false};
        },
        [this, done](Opened&& o, std::exception_ptr error) {
            if (!error) makeCurrent(std::move(o.book), std::move(o.company));
            if (done) done(error);
        });
}

void Lifecycle::startSetup() { m_phase = Phase::Setup; }

void Lifecycle::cancelSetup() { m_phase = Phase::Pick; }

// A throw from setUpCompany fails the whole step and leaves the list alone. If the new book is
// made but does not reopen, the step still succeeds: the list is refreshed, done receives the
// open's error through m.error, and the phase is not changed.
void Lifecycle::finishSetup(const company::CompanyDetails& details, const ApplySetup& apply, Done done) {
    if (!m_app) {
        if (done) done(std::make_exception_ptr(std::runtime_error("app book is not open")));
        return;
    }
    struct Made {
        std::vector<CompanyRow> companies;
        std::optional<Opened> opened;
        std::exception_ptr error;
    };
    step<Made>(
        [&cmds = m_cmds, &clock = m_clock, app = m_app, details, apply] {
            Made m;
            const CompanyRow row = setUpCompany(cmds, *app, details, apply, clock);
            try {
                // Reopened with Refuse, so a file missing after setup is reported rather than made
                // again empty.
                auto book = openCompanyBook(cmds, row.file, clock);
                m.opened = Opened{std::move(book), OpenCompany{row.id, row.name, row.file, false}, {}, false};
            } catch (...) {
                m.error = std::current_exception();
            }
            // The list holds the new shop even when it would not open: a retry
            // of the wizard must not make it twice.
            m.companies = app->run([&](db::Session& s) {
                                  // Stamped only when it opened, so a new shop that did not open
                                  // sorts with the never-opened ones.
                                  if (m.opened) stampOpened(s, row.id, clock);
                                  return listCompanies(s);
                              })
                              .get();
            return m;
        },
        [this, done](Made&& m, std::exception_ptr error) {
            if (!error) {
                m_companies = std::move(m.companies);
                if (m.opened) makeCurrent(std::move(m.opened->book), std::move(m.opened->company));
                error = m.error;
            }
            if (done) done(error);
        });
}

void Lifecycle::enterPin(std::string pin, SignedIn done) {
    // A PIN is accepted only with a book open and either the Pin phase or a locked screen.
    // Otherwise done gets no error and false, and nothing is read.
    if (!m_current.isOpen() || (m_phase != Phase::Pin && !m_locked)) {
        if (done) done(nullptr, false);
        return;
    }
    // Another user signing in at the lock screen ends the session before.
    struct In {
        std::optional<users::User> user;
        std::optional<std::int64_t> session;
    };
    // Captured now, and ended only once the PIN has found a user, in the same run that starts the
    // new session.
    const std::optional<std::int64_t> previous = m_session;
    step<In>(
        [book = m_current.get(), &clock = m_clock, pin = std::move(pin), previous] {
            return book->run([&](db::Session& s) {
                          In in;
                          in.user = users::signIn(s, pin, clock);
                          // A wrong PIN returns no user, and done then gets false with no error.
                          if (!in.user) return in;
                          try {
                              if (previous) users::endSession(s, *previous, clock);
                              in.session = users::startSession(s, in.user->id, "pc", clock);
                          } catch (...) {
                              // Signing in never hangs on the sessions list.
                          }
                          return in;
                      })
                .get();
        },
        [this, done](In&& in, std::exception_ptr error) {
            // An exception or an unknown PIN leaves every field untouched.
            if (error || !in.user) {
                if (done) done(error, false);
                return;
            }
            // m_session can be empty when starting the session failed. The user is still signed
            // in, and heartbeat then does nothing.
            m_session = in.session;
            m_user = std::move(in.user);
            m_locked = false;
            m_phase = Phase::Ready;
            if (done) done(nullptr, true);
        });
}

void Lifecycle::companyRenamed(std::string name, Done done) {
    if (!m_company) {
        if (done) done(nullptr);
        return;
    }
    // Only the name held for the current company changes. The list is then re-read from the app
    // book.
    m_company->name = std::move(name);
    refreshCompanies(std::move(done));
}

void Lifecycle::adopt(std::shared_ptr<db::Book> book) {
    // Ignored with no current company or a null book. Otherwise the same company gets the new
    // book, which also ends the session and returns to PIN entry.
    if (!m_company || !book) return;
    makeCurrent(std::move(book), *m_company);
}

void Lifecycle::lock() {
    // Only from Ready. m_user is kept and m_locked is set, which is what lets enterPin accept a
    // PIN outside the Pin phase.
    if (m_phase != Phase::Ready) return;
    endSession();
    m_locked = true;
}

void Lifecycle::leave(Done done) {
    endSession();
    m_user.reset();
    m_locked = false;
    m_phase = Phase::Pick;
    // A shop closed for good must not stay in the list it goes back to.
    refreshCompanies(std::move(done));
}

void Lifecycle::heartbeat(std::function<void(bool alive)> done) {
    // Reports alive without reading anything unless a session is running on an unlocked Ready
    // screen with a book open.
    if (!m_session || m_locked || m_phase != Phase::Ready || !m_current.isOpen()) {
        if (done) done(true);
        return;
    }
    const std::int64_t id = *m_session;
    step<users::Heartbeat>(
        [book = m_current.get(), id, &clock = m_clock] {
            return book->run([&](db::Session& s) { return users::refreshSession(s, id, clock); }).get();
        },
        [this, id, done](users::Heartbeat&& beat, std::exception_ptr error) {
            // A failure is tried again at the next beat; a session changed
            // meanwhile (a lock, another sign-in) is not this one.
            if (!error && beat == users::Heartbeat::EndedByOwner && m_session == id) {
                m_session.reset();
                m_locked = true;
                if (done) done(false);
                return;
            }
            if (done) done(true);
        });
}

void Lifecycle::endSession() {
    // m_session is cleared at once, before the end is written, so later checks already see no
    // session. With no current book, nothing is written.
    if (!m_session) return;
    const std::int64_t id = *m_session;
    m_session.reset();
    if (!m_current.isOpen()) return;
    // Queued on the book: whatever runs on it next (the closing backup's
    // pause, another sign-in) comes after.
    m_current.get()->run([id, &clock = m_clock](db::Session& s) { users::endSession(s, id, clock); },
                         [](std::future<void>&& f) {
                             try {
                                 f.get();
                             } catch (...) {
                             }
                         });
}

// Fills a practice book in one transaction: the company with its owner, a staff user with the
// practice staff PIN, then items and parties created under the owner.
void seedPracticeShop(db::Session& book, const Clock& clock) {
    using namespace std::chrono;
    company::CompanyDetails d;
    d.name = "Annapurna Kirana Stores";
    d.nameLocal = "अन्नपूर्णा किराना स्टोर्स";
    d.gstin = "27AAPFA1234C1ZV";
    d.stateCode = "27";
    d.address = "Shop 4, Station Road";
    d.city = "Nashik";
    d.district = "Nashik";
    d.pincode = "422001";
    d.phone = "9800000000";
    d.shopType = "kirana";
    d.practice = company::Practice::Yes;
    d.ownerName = "Owner";
    d.ownerPin = kPracticeOwnerPin;
    // Three months of history need the books to begin at the year holding their first day.
    d.booksBegin = company::yearOf(localDate(clock.now() - days(84))).start;
    book.transaction([&](db::Tx& tx) {
        company::createCompany(tx, d, clock);
        // Taken as the first active user after createCompany; that id creates the staff user and
        // the seeded items and parties.
        const std::int64_t owner = users::activeUsers(tx).front().id;
        users::createUser(tx, owner, "Staff", users::Role::Staff, kPracticeStaffPin, users::DetailedView::No, clock);
        seedPracticeItems(tx, owner, clock);
        seedPracticeParties(tx, owner, clock);
    });
}

}  // namespace app::books
