#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/books/app_book.h"
#include "app/db/current_book.h"
#include "app/users/users.h"

namespace app::books {

enum class Phase { Boot, Pick, Setup, Pin, Ready, Failed };
enum class Reset { No, Yes };

struct OpenCompany {
    std::optional<std::int64_t> id;  // none for the practice book
    std::string name;
    std::string file;
    bool practice = false;
};

// The two PINs of the practice shop, shown on its PIN screen.
inline constexpr const char* kPracticeOwnerPin = "1111";
inline constexpr const char* kPracticeStaffPin = "2222";

// What the user sees before the main screens, and the open books behind it.
// Calls block on the books' workers: the screens run them off the UI thread,
// except that making a book current happens through `current`, whose
// listeners belong to the UI thread.
class Lifecycle {
public:
    Lifecycle(db::Commands& cmds, db::CurrentBook& current, const Clock& clock);
    ~Lifecycle();

    // Opens the app book and reads the companies; with exactly one, opens it.
    void boot();
    void openCompany(const CompanyRow& row);
    void openPractice(Reset reset);
    void startSetup();
    void cancelSetup();
    // Makes the new shop and opens it; on failure the phase stays `setup`.
    void finishSetup(const company::CompanyDetails& details, const ApplySetup& apply = {});
    // Signs in the active user with this PIN; false when none has it. Under
    // the book's PIN throttle: after five misses in a row it refuses with
    // `pinWait` until the wait is over, also after a restart.
    bool enterPin(std::string_view pin);
    // The open shop's name changed in its book (and in the app book's list):
    // what the screens show follows without reopening it.
    void companyRenamed(std::string name);
    void lock();
    void leave();

    Phase phase() const { return m_phase; }
    const std::vector<CompanyRow>& companies() const { return m_companies; }
    const std::optional<OpenCompany>& company() const { return m_company; }
    const std::optional<users::User>& user() const { return m_user; }
    bool locked() const { return m_locked; }
    std::exception_ptr error() const { return m_error; }
    const std::shared_ptr<db::Book>& appBook() const { return m_app; }

    // The signed-in user's row in `sessions`, while there is one.
    std::optional<std::int64_t> sessionId() const { return m_session; }
    // Every 3 minutes while signed in: false when the owner ended this
    // session from the devices screen; the screen is then locked.
    bool heartbeat();
    // Ends the signed-in session (sign-out, lock, closing the window).
    // Session writes never stop the user: a failure is ignored.
    void endSession();

private:
    void refreshCompanies();
    void makeCurrent(std::shared_ptr<db::Book> book, OpenCompany company);

    db::Commands& m_cmds;
    db::CurrentBook& m_current;
    const Clock& m_clock;
    Phase m_phase = Phase::Boot;
    std::shared_ptr<db::Book> m_app;
    std::vector<CompanyRow> m_companies;
    std::optional<OpenCompany> m_company;
    std::optional<users::User> m_user;
    bool m_locked = false;
    std::exception_ptr m_error;
    std::optional<std::int64_t> m_session;
};

// Fills an empty practice book with the sample shop.
void seedPracticeShop(db::Session& book, const Clock& clock);

}  // namespace app::books
