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

// Whom a typed PIN is compared with: every active user, or only those of a
// role, or only one user.
struct PinMatch {
    std::optional<Role> role{};
    std::optional<std::int64_t> userId{};
};

// Every typed PIN is compared through here, under the book's one throttle:
// after five wrong PINs in a row each further try waits 30 seconds, doubling
// with each miss. While the book waits this refuses with `pinWait` (the
// seconds as `count`) without comparing. A match clears the count and gives
// the first matching active user in the book's row order; no match counts a
// miss, which stays counted even when the caller's transaction is rolled back
// by the refusal that follows. The miss that starts a wait refuses with
// `pinWait` at once. The Session form runs a transaction of its own.
std::optional<User> checkPin(db::Tx& tx, std::string_view pin, const PinMatch& match,
                             const Clock& clock);
std::optional<User> checkPin(db::Session& book, std::string_view pin, const PinMatch& match,
                             const Clock& clock);

// Signs in the active user whose PIN this is and stamps the sign-in, in one
// transaction; nothing for a wrong PIN, `pinWait` while the book waits.
std::optional<User> signIn(db::Session& book, std::string_view pin, const Clock& clock);

// Whether it is an active owner's PIN: the owner-PIN check of a refused action.
bool isOwnerPin(db::Tx& tx, std::string_view pin, const Clock& clock);
bool isOwnerPin(db::Session& book, std::string_view pin, const Clock& clock);

// Refuses with `notAllowed` unless the acting user is active and the role has
// the permission. Core operations call this themselves so that hiding a
// button is never the only guard.
void requirePermission(db::Conn& book, std::int64_t userId, std::string_view permission);
// The same, or an active owner's PIN typed on the spot allows it; the PIN is
// compared only when the user lacks the right.
void requirePermission(db::Tx& tx, std::int64_t userId, std::string_view permission,
                       std::optional<std::string_view> ownerPin, const Clock& clock);

std::optional<User> findUser(db::Conn& book, std::int64_t userId);
// May this user open the Detailed view: the role allows it or the user was let.
bool mayUseDetailed(const User& user);
// Active users, owners first, then by name.
std::vector<User> activeUsers(db::Conn& book);

// The people who use the book are managed with this right (the owner's).
inline constexpr std::string_view kManageUsers = "staff.manage";

// The shop's first owner, made with the book before anyone can sign in;
// refused once the book has any user.
std::int64_t createFirstOwner(db::Tx& tx, std::string_view name, std::string_view pin,
                              const Clock& clock);

// Needs kManageUsers. Fails with the `pinNotFourDigits` text for anything but
// four ASCII digits, and with `pinTaken` when any user, active or not, already
// has the PIN: sign-in finds people by PIN alone, so turning someone back on
// must not give two people one PIN. Telling that a PIN is taken is a PIN
// comparison too, so a taken PIN counts as a miss of the throttle.
std::int64_t createUser(db::Tx& tx, std::int64_t actingUserId, std::string_view name, Role role,
                        std::string_view pin, DetailedView detailed, const Clock& clock);

struct NewPin {
    std::string_view pin;
    // Changing one's own PIN takes the current one, which must sign in this
    // very user; someone else's PIN takes kManageUsers instead.
    std::optional<std::string_view> current{};
};
// Same rules for the new PIN as createUser; a wrong current PIN is `wrongPin`.
void changePin(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, const NewPin& pin,
               const Clock& clock);
// Needs kManageUsers. Never turns off oneself or the last active owner (`lastOwner`).
void setActive(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, bool active);
// Needs kManageUsers. The last active owner keeps the owner role (`lastOwner`).
void setRole(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, Role role);
// Needs kManageUsers: whether the user may open the Detailed view besides
// what the role allows.
void setDetailedView(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId,
                     DetailedView detailed);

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
// Everyone, owners first, then those turned on, then by name: `id`, `name`,
// `role`, `is_active`, `can_switch_detailed`, `last_login_at`, and `owners`,
// the count of active owners (the last one cannot be turned off).
db::Rows listPeople(db::Conn& book);

}  // namespace app::users
