#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::users {

enum class Role { Owner, Staff, Ca };
std::string_view roleCode(Role role);
std::optional<Role> roleFromCode(std::string_view code);

// The built-in rights of a role; the owner passes every check, also for
// permissions no list names.
bool hasPermission(Role role, std::string_view permission);
std::span<const std::string_view> rolePermissions(Role role);

// PBKDF2-HMAC-SHA-256 of the PIN's bytes with the salt text's bytes (the hex
// characters themselves), 20,000 rounds, as 64 lower-case hex characters.
std::string hashPin(std::string_view pin, std::string_view salt);
// 16 random bytes as 32 lower-case hex characters.
std::string newSalt();

struct User {
    std::int64_t id = 0;
    std::string name;
    Role role = Role::Staff;
    bool isActive = true;
    bool canSwitchDetailed = false;
    std::optional<std::string> lastLoginAt;
    bool operator==(const User&) const = default;
};

enum class DetailedView { No, Yes };

// Fails with the `pinNotFourDigits` text for anything but four ASCII digits,
// and with `pinTaken` when any user, active or not, already has the PIN:
// sign-in finds people by PIN alone, so turning someone back on must not
// give two people one PIN.
std::int64_t createUser(db::Tx& tx, std::string_view name, Role role, std::string_view pin,
                        DetailedView detailed, const Clock& clock);

// The first active user (of that role, when given) whose PIN this is, in the
// book's row order.
std::optional<User> findUserByPin(db::Conn& book, std::string_view pin,
                                  std::optional<Role> role = std::nullopt);
void stampLogin(db::Conn& book, std::int64_t userId, const Clock& clock);

// Whether this active owner's PIN it is: the owner-PIN check of a refused action.
bool isOwnerPin(db::Conn& book, std::string_view pin);

// Refuses with `notAllowed` unless the acting user's role has the permission
// or an active owner's PIN is given. Core operations call this themselves so
// that hiding a button is never the only guard.
void requirePermission(db::Conn& book, std::int64_t userId, std::string_view permission,
                       std::optional<std::string_view> ownerPin = std::nullopt);
std::optional<User> findUser(db::Conn& book, std::int64_t userId);
// May this user open the Detailed view: the role allows it or the user was let.
bool mayUseDetailed(const User& user);
// Active users, owners first, then by name.
std::vector<User> activeUsers(db::Conn& book);

// Same rules as createUser: four digits, not held by any other user.
void changePin(db::Tx& tx, std::int64_t userId, std::string_view pin, const Clock& clock);
// Never turns off oneself or the last active owner (`lastOwner`).
void setActive(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, bool active);
// The last active owner keeps the owner role (`lastOwner`).
void setRole(db::Tx& tx, std::int64_t userId, Role role);

// Slows down guessing: after five wrong PINs in a row each further try waits
// 30 seconds, doubling with each miss. Held in memory for the running program.
class PinThrottle {
public:
    explicit PinThrottle(const Clock& clock) : m_clock(clock) {}
    // Seconds to wait before the next try; 0 when a try may be made now.
    std::int64_t waitSeconds() const;
    void recordMiss();
    void recordSuccess();

private:
    const Clock& m_clock;
    int m_misses = 0;
    Clock::TimePoint m_blockedUntil{};
};

// Signs in by PIN through the throttle: `pinWait` (with the seconds as
// `count`) while waiting, nothing for a wrong PIN, the user otherwise.
std::optional<User> signIn(db::Conn& book, PinThrottle& throttle, std::string_view pin,
                           const Clock& clock);

// Sessions: one row per sign-in, refreshed while the user works.
std::int64_t startSession(db::Conn& book, std::int64_t userId, std::string_view device,
                          const Clock& clock);
enum class Heartbeat { Alive, EndedByOwner };
// Every 3 minutes; a session the owner ended means the screen must lock.
Heartbeat refreshSession(db::Conn& book, std::int64_t sessionId, const Clock& clock);
void endSession(db::Conn& book, std::int64_t sessionId, const Clock& clock);
// Ends someone else's session from the devices screen; needs `settings.manage`.
void logOutSession(db::Tx& tx, std::int64_t actingUserId, std::int64_t sessionId, const Clock& clock);
// The newest sessions first, at most `limit`: `id`, `device`, `started_at`,
// `last_seen_at`, `ended_at`, and the user's `name` and `role`.
db::Rows listSessions(db::Conn& book, std::int64_t limit);

}  // namespace app::users
