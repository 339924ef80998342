#pragma once

#include <exception>
#include <functional>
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

// Where the lifecycle's steps run. `offUi` runs work that waits on books (a
// thread of the program's background owner); `toUi` runs the step that
// changes what the screens see, later, on the UI thread.
struct Runner {
    std::function<void(std::function<void()>)> offUi;
    std::function<void(std::function<void()>)> toUi;
};
// Both at once, on the calling thread: for tests and tools without a UI.
Runner inlineRunner();

// What the user sees before the main screens, and the open books behind it.
// Nothing here waits on a book on the calling (UI) thread: each step reads
// and writes the books off it and comes back through the runner, then calls
// `done` with the error, if any. The state below changes only in those
// steps, on the UI thread.
class Lifecycle {
public:
    using Done = std::function<void(std::exception_ptr error)>;
    using SignedIn = std::function<void(std::exception_ptr error, bool signedIn)>;

    Lifecycle(db::Commands& cmds, db::CurrentBook& current, const Clock& clock, Runner runner);
    ~Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // Opens the app book and reads the companies; with exactly one, opens it.
    // A failure shows as the `failed` phase (or the picker, when only the one
    // company would not open).
    void boot(Done done = {});
    void openCompany(const CompanyRow& row, Done done = {});
    void openPractice(Reset reset, Done done = {});
    void startSetup();
    void cancelSetup();
    // Makes the new shop and opens it; on failure the phase stays `setup`
    // and, when the shop was made but would not open, it is in companies().
    void finishSetup(const company::CompanyDetails& details, const ApplySetup& apply = {}, Done done = {});
    // Signs in the active user with this PIN: false when none has it. After
    // five misses in a row it refuses with `pinWait` until the wait is over.
    void enterPin(std::string pin, SignedIn done);
    // The open shop's name changed in its book (and in the app book's list):
    // what the screens show follows without reopening it.
    void companyRenamed(std::string name, Done done = {});
    // The open shop's book came back from a restore (the restored copy, or
    // the old book put back): it is current again and asks for a PIN.
    void adopt(std::shared_ptr<db::Book> book);
    void lock();
    void leave(Done done = {});

    Phase phase() const { return m_phase; }
    // A step is under way: the screens show it and take no second one.
    bool busy() const { return m_busy > 0; }
    const std::vector<CompanyRow>& companies() const { return m_companies; }
    const std::optional<OpenCompany>& company() const { return m_company; }
    const std::optional<users::User>& user() const { return m_user; }
    bool locked() const { return m_locked; }
    std::exception_ptr error() const { return m_error; }
    const std::shared_ptr<db::Book>& appBook() const { return m_app; }

    // The signed-in user's row in `sessions`, while there is one.
    std::optional<std::int64_t> sessionId() const { return m_session; }
    // Every 3 minutes while signed in: `alive` false when the owner ended
    // this session from the devices screen; the screen is then locked.
    void heartbeat(std::function<void(bool alive)> done);
    // Ends the signed-in session (sign-out, lock, closing the window), queued
    // on the book without waiting. Session writes never stop the user: a
    // failure is ignored.
    void endSession();

private:
    struct Opened;
    // Runs `work` off the UI thread, then `apply` with its outcome on the UI
    // thread, unless this lifecycle is gone by then.
    template <class R>
    void step(std::function<R()> work, std::function<void(R&&, std::exception_ptr)> apply);
    void makeCurrent(std::shared_ptr<db::Book> book, OpenCompany company);
    void refreshCompanies(Done done);

    db::Commands& m_cmds;
    db::CurrentBook& m_current;
    const Clock& m_clock;
    Runner m_runner;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    int m_busy = 0;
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
