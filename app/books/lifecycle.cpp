#include "app/books/lifecycle.h"

#include <chrono>

#include "app/company/financial_year.h"
#include "app/db/book_files.h"

namespace app::books {

Lifecycle::Lifecycle(db::Commands& cmds, db::CurrentBook& current, const Clock& clock)
    : m_cmds(cmds), m_current(current), m_clock(clock), m_throttle(clock) {}

Lifecycle::~Lifecycle() {
    if (m_app) m_app->close().wait();
}

void Lifecycle::refreshCompanies() {
    m_companies = m_app->run([](db::Session& s) { return listCompanies(s); }).get();
}

void Lifecycle::boot() {
    m_phase = Phase::Boot;
    try {
        m_app = openAppBook(m_cmds, m_clock);
        refreshCompanies();
    } catch (...) {
        m_error = std::current_exception();
        m_phase = Phase::Failed;
        return;
    }
    if (m_companies.size() == 1) {
        try {
            openCompany(m_companies.front());
            return;
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    m_phase = Phase::Pick;
}

void Lifecycle::makeCurrent(std::shared_ptr<db::Book> book, OpenCompany company) {
    endSession();
    m_current.set(std::move(book));  // closes the previous book
    m_company = std::move(company);
    m_user.reset();
    m_locked = false;
    m_phase = Phase::Pin;
}

void Lifecycle::openCompany(const CompanyRow& row) {
    auto book = openCompanyBook(m_cmds, row.file, m_clock);
    m_app->run([&](db::Session& s) { stampOpened(s, row.id, m_clock); }).get();
    makeCurrent(std::move(book), OpenCompany{row.id, row.name, row.file, false});
    refreshCompanies();
}

void Lifecycle::openPractice(Reset reset) {
    if (reset == Reset::Yes) {
        if (m_current.isOpen() && m_current.get()->file() == kPracticeFile) {
            // The practice book must really be closed before its files go; if
            // it cannot be, stop here rather than delete files under an open book.
            m_current.get()->close().get();
            m_current.set(nullptr);
        }
        db::deleteBookFiles(m_cmds, kPracticeFile);
    }
    auto book = openCompanyBook(m_cmds, kPracticeFile, m_clock, IfMissing::Create);
    book->run([this](db::Session& s) {
            if (s.select("SELECT 1 FROM company").empty()) seedPracticeShop(s, m_clock);
        })
        .get();
    const auto name = book->select("SELECT name FROM company WHERE id = 1").get()[0]["name"].toText();
    makeCurrent(std::move(book), OpenCompany{std::nullopt, name, kPracticeFile, true});
}

void Lifecycle::startSetup() { m_phase = Phase::Setup; }

void Lifecycle::cancelSetup() { m_phase = Phase::Pick; }

void Lifecycle::finishSetup(const company::CompanyDetails& details, const ApplySetup& apply) {
    if (!m_app) throw std::runtime_error("app book is not open");
    const CompanyRow row = setUpCompany(m_cmds, *m_app, details, apply, m_clock);
    refreshCompanies();
    openCompany(row);
}

bool Lifecycle::enterPin(std::string_view pin) {
    if (!m_current.isOpen() || (m_phase != Phase::Pin && !m_locked)) return false;
    auto user = m_current.get()
                    ->run([&](db::Session& s) { return users::signIn(s, m_throttle, pin, m_clock); })
                    .get();
    if (!user) return false;
    endSession();  // another user signing in at the lock screen
    try {
        m_session = m_current.get()
                        ->run([&](db::Session& s) { return users::startSession(s, user->id, "pc", m_clock); })
                        .get();
    } catch (...) {
        // Signing in never hangs on the sessions list.
    }
    m_user = std::move(user);
    m_locked = false;
    m_phase = Phase::Ready;
    return true;
}

void Lifecycle::companyRenamed(std::string name) {
    if (!m_company) return;
    m_company->name = std::move(name);
    try {
        if (m_app) refreshCompanies();
    } catch (...) {
        // The list is read again when the picker next shows.
    }
}

void Lifecycle::lock() {
    if (m_phase != Phase::Ready) return;
    endSession();
    m_locked = true;
}

void Lifecycle::leave() {
    endSession();
    m_user.reset();
    m_locked = false;
    m_phase = Phase::Pick;
    // A shop closed for good must not stay in the list it goes back to.
    try {
        if (m_app) refreshCompanies();
    } catch (...) {
    }
}

bool Lifecycle::heartbeat() {
    if (!m_session || m_locked || m_phase != Phase::Ready || !m_current.isOpen()) return true;
    try {
        const auto beat = m_current.get()
                              ->run([&](db::Session& s) { return users::refreshSession(s, *m_session, m_clock); })
                              .get();
        if (beat == users::Heartbeat::EndedByOwner) {
            m_session.reset();
            m_locked = true;
            return false;
        }
    } catch (...) {
        // Tried again at the next beat.
    }
    return true;
}

void Lifecycle::endSession() {
    if (!m_session) return;
    const std::int64_t id = *m_session;
    m_session.reset();
    try {
        if (m_current.isOpen())
            m_current.get()->run([&](db::Session& s) { users::endSession(s, id, m_clock); }).get();
    } catch (...) {
    }
}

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
        users::createUser(tx, "Staff", users::Role::Staff, kPracticeStaffPin,
                          users::DetailedView::No, clock);
    });
}

}  // namespace app::books
