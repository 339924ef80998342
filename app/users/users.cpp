/*
 * Keeps the shop's people, their roles and their four-digit PINs, and records device sessions. A
 * PIN is stored as PBKDF2-HMAC-SHA256 under a fresh per-user salt. Every check of a typed PIN goes
 * through comparePin. It first honours one throttle row shared by the whole book, then hashes the
 * PIN against each eligible user, and finally counts a miss or clears the count. Changing other
 * people needs kManageUsers, or an empty users table for the first owner. setActive and setRole
 * refuse to leave no active owner.
 */
#include "app/users/users.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include "app/core/errors.h"

namespace app::users {

namespace {

// PBKDF2 iterations; stored hashes were made with this count, so changing it makes every existing
// PIN stop matching.
constexpr int kPinRounds = 20000;

// Permission lists per role. hasPermission never reads kOwner, since an owner holds every
// permission; it is only what rolePermissions returns for owners.
const std::string_view kStaff[] = {"bill.create", "bill.edit_today", "money.in", "stock.view",
                                   "parties.view"};
const std::string_view kCa[] = {"stock.view", "parties.view", "reports.view", "reports.profit",
                                "mode.detailed"};
const std::string_view kOwner[] = {
    "bill.create",    "bill.edit_today", "bill.edit_old",   "bill.cancel",    "money.in",
    "money.out",      "stock.view",      "stock.edit",      "parties.view",   "parties.edit",
    "reports.view",   "reports.profit",  "records.delete",  "settings.manage", "staff.manage",
    "backup.restore", "year.close",      "mode.detailed"};

// Lowercase hex, high nibble first, two characters per byte: 0x3c becomes "3c".
std::string hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xf];
    }
    return out;
}

// Exactly four ASCII digits; leading zeros count, so "0070" is valid.
bool isFourDigits(std::string_view pin) {
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The text stored in users.role; the empty string comes back only for a value outside the three
// enumerators.
std::string_view roleCode(Role role) {
    switch (role) {
        case Role::Owner: return "owner";
        case Role::Staff: return "staff";
        case Role::Ca: return "ca";
    }
    return "";
}

// Unknown codes give nullopt; userOf then reads the user as Staff.
std::optional<Role> roleFromCode(std::string_view code) {
    if (code == "owner") return Role::Owner;
    if (code == "staff") return Role::Staff;
    if (code == "ca") return Role::Ca;
    return std::nullopt;
}

// Views static arrays, so the span stays valid for the whole run; it is empty for an unknown role.
std::span<const std::string_view> rolePermissions(Role role) {
    switch (role) {
        case Role::Owner: return kOwner;
        case Role::Staff: return kStaff;
        case Role::Ca: return kCa;
    }
    return {};
}

// Owner holds every permission, even a name in no list; other roles need an exact entry in their
// own list.
bool hasPermission(Role role, std::string_view permission) {
    if (role == Role::Owner) return true;
    const auto list = rolePermissions(role);
    return std::find(list.begin(), list.end(), permission) != list.end();
}

// Gives 64 hex characters from 32 derived bytes. The salt is used as the hex text newSalt returns,
// not the bytes behind it, so pin_salt must be passed back unchanged. An OpenSSL failure throws
// instead of giving a hash.
std::string hashPin(std::string_view pin, std::string_view salt) {
    std::array<unsigned char, 32> out{};
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kPinRounds, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PIN hashing failed");
    return hex(out.data(), out.size());
}

// 16 random bytes as 32 hex characters; a RAND_bytes failure throws instead of going on with the
// zeroed array.
std::string newSalt() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a PIN salt");
    return hex(bytes.data(), bytes.size());
}

namespace {

// The row must carry id, name, role, is_active, can_switch_detailed and last_login_at; PIN columns
// are not carried into User, and an unknown role code becomes Staff.
User userOf(const db::Row& r) {
    return User{r["id"].toInt(),
                r["name"].toText(),
                roleFromCode(r["role"].toText()).value_or(Role::Staff),
                r["is_active"].toInt() != 0,
                r["can_switch_detailed"].toInt() != 0,
                r["last_login_at"].optText()};
}

// Misses allowed before any wait; waitAfter counts its doublings from here.
constexpr std::int64_t kFreeMisses = 5;

// The wait earned by this many wrong PINs in a row: none for the first four,
// 30 seconds from the fifth, doubling with each further miss, at most a day.
std::chrono::seconds waitAfter(std::int64_t misses) {
    if (misses < kFreeMisses) return std::chrono::seconds{0};
    // Capping at 12 doublings keeps the shift small. 7 misses wait 30 << 2 = 120 s and 16 wait 30
    // << 11 = 61440 s. From 17 on, the 86400 s cap applies.
    const std::int64_t doublings = std::min<std::int64_t>(misses - kFreeMisses, 12);
    return std::chrono::seconds{std::min<std::int64_t>(std::int64_t{30} << doublings, 86400)};
}

// The single pin_throttle row (id 1): one count of consecutive wrong PINs for the whole book, not
// per user, plus the ISO UTC time the current wait ends.
struct Throttle {
    std::int64_t misses = 0;
    std::optional<std::string> waitUntil;
};

// No row yet means no misses and no wait.
Throttle readThrottle(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT misses, wait_until
        FROM pin_throttle
        WHERE id = 1)");
    if (rows.empty()) return {};
    return {rows[0]["misses"].toInt(), rows[0]["wait_until"].optText()};
}

// Time left is rounded up, so 0.2 s left still reports 1 and a running wait is never reported as
// 0.
std::int64_t secondsToWait(const Throttle& t, const Clock& clock) {
    if (!t.waitUntil) return 0;
    const auto left = parseIsoUtc(*t.waitUntil) - clock.now();
    if (left <= Clock::TimePoint::duration::zero()) return 0;
    // A clock set back never stretches the wait beyond what the misses earned.
    const auto capped = std::min<Clock::TimePoint::duration>(left, waitAfter(t.misses));
    return std::chrono::ceil<std::chrono::seconds>(capped).count();
}

// The upsert creates the row at 1 miss or adds one. The count read back then sets wait_until to at
// plus its wait, or NULL below kFreeMisses, so the end time always follows the count just written.
void writeMiss(db::Tx& tx, Clock::TimePoint at) {
    tx.execute(R"(
        INSERT INTO pin_throttle (id, misses)
        VALUES (1, 1)
        ON CONFLICT (id) DO UPDATE
        SET misses = misses + 1)");
    const auto wait = waitAfter(readThrottle(tx).misses);
    tx.execute(R"(
        UPDATE pin_throttle
        SET wait_until = ?
        WHERE id = 1)",
               {wait > std::chrono::seconds{0} ? db::Value(isoUtc(at + wait)) : db::Value()});
}

// Who may be matched, and what a match means to someone guessing.
struct Comparison {
    // Optional limits on whose PIN may match, by userId, by role or both.
    PinMatch match{};
    // Telling whether a new PIN is taken compares it with everyone's,
    // turned-off users too, except the one whose PIN changes.
    bool everyone = false;
    std::optional<std::int64_t> except{};
    // A match proves who is there and clears the count. For a new PIN a
    // match is what a guesser looks for, so there it counts as the miss.
    bool matchIsMiss = false;
};

// The one place a typed PIN meets the stored hashes: always under the book's
// throttle, inside the caller's transaction. Gives the matching user.
std::optional<User> comparePin(db::Tx& tx, std::string_view pin, const Comparison& c,
                               const Clock& clock) {
    // While a wait runs, no hash is computed and nothing is counted; pinWait carries the seconds
    // left.
    const Throttle throttle = readThrottle(tx);
    if (const auto wait = secondsToWait(throttle, clock); wait > 0)
        throw AppError("pinWait", {{"count", wait}});

    std::optional<User> found;
    // Text that is not four digits matches nobody and takes the miss path like a wrong PIN.
    if (isFourDigits(pin)) {
        // Rows go by id, so if two users ever share a PIN, the lower id is returned.
        for (const auto& r : tx.select(R"(
            SELECT id, name, role, pin_hash, pin_salt, is_active, can_switch_detailed, last_login_at
            FROM users
            ORDER BY id)")) {
            if (!c.everyone && r["is_active"].toInt() == 0) continue;
            if (c.except && r["id"].toInt() == *c.except) continue;
            if (c.match.userId && r["id"].toInt() != *c.match.userId) continue;
            if (c.match.role && roleFromCode(r["role"].toText()) != c.match.role) continue;
            // One PBKDF2 run per eligible row, so a check costs up to kPinRounds iterations times
            // the number of users.
            if (hashPin(pin, r["pin_salt"].toText()) != r["pin_hash"].toText()) continue;
            found = userOf(r);
            break;
        }
    }
    // For signIn and checkPin (matchIsMiss false), failing to match is the miss; for checkPinFree
    // (true), a match is. A free new PIN therefore neither counts nor clears anything.
    if (found.has_value() == c.matchIsMiss) {
        // Counted now, and once more after a rollback: the refusal a miss
        // leads to must not take the count back with it.
        const auto at = clock.now();
        writeMiss(tx, at);
        // The captured time makes the replayed miss set the same wait_until as the first write.
        tx.afterRollback([at](db::Tx& again) { writeMiss(again, at); });
        // The miss that starts a wait says so now, not at the next try.
        if (const auto wait = waitAfter(readThrottle(tx).misses); wait > std::chrono::seconds{0})
            throw AppError("pinWait", {{"count", std::int64_t(wait.count())}});
    } else if (!c.matchIsMiss && throttle.misses > 0) {
        // A successful match clears count and wait, writing only when there was a count to clear.
        tx.execute(R"(
            UPDATE pin_throttle
            SET misses = 0, wait_until = NULL
            WHERE id = 1)");
    }
    return found;
}

// A malformed PIN is refused before comparePin, so it never counts. A taken one counts as a miss,
// and if that miss starts a wait, pinWait is thrown instead of pinTaken.
void checkPinFree(db::Tx& tx, std::string_view pin, std::optional<std::int64_t> except,
                  const Clock& clock) {
    if (!isFourDigits(pin)) throw AppError("pinNotFourDigits");
    if (comparePin(tx, pin, {.everyone = true, .except = except, .matchIsMiss = true}, clock))
        throw AppError("pinTaken");
}

// Owners and Ca users can always switch to the detailed view; staff only with DetailedView::Yes.
// New users start active with a fresh salt.
std::int64_t insertUser(db::Tx& tx, std::string_view name, Role role, std::string_view pin,
                        DetailedView detailed, const Clock& clock) {
    checkPinFree(tx, pin, std::nullopt, clock);
    const std::string salt = newSalt();
    const bool canSwitch = role != Role::Staff || detailed == DetailedView::Yes;
    const auto inserted = tx.execute(R"(
        INSERT INTO users (name, role, pin_hash, pin_salt, is_active, can_switch_detailed, created_at)
        VALUES (?, ?, ?, ?, 1, ?, ?))",
                                     {name, roleCode(role), hashPin(pin, salt), salt, canSwitch,
                                      nowIso(clock)});
    return inserted.lastInsertId;
}

// count(*) always yields one row, so rows[0] exists.
std::int64_t activeOwners(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT count(*) AS n
        FROM users
        WHERE role = 'owner' AND is_active = 1)");
    return rows[0]["n"].toInt();
}

// A missing user is a std::runtime_error, not an AppError.
User mustFind(db::Conn& book, std::int64_t userId) {
    auto user = findUser(book, userId);
    if (!user) throw std::runtime_error("no such user");
    return std::move(*user);
}

// False for an unknown or turned-off user, owners included.
bool holds(db::Conn& book, std::int64_t userId, std::string_view permission) {
    const auto user = findUser(book, userId);
    return user && user->isActive && hasPermission(user->role, permission);
}

}  // namespace

// Throttle writes and the match share the caller's transaction.
std::optional<User> checkPin(db::Tx& tx, std::string_view pin, const PinMatch& match,
                             const Clock& clock) {
    return comparePin(tx, pin, {.match = match}, clock);
}

// Runs the check in a transaction of its own.
std::optional<User> checkPin(db::Session& book, std::string_view pin, const PinMatch& match,
                             const Clock& clock) {
    return book.transaction([&](db::Tx& tx) { return checkPin(tx, pin, match, clock); });
}

// The login time is written in the same transaction, and only on a match.
std::optional<User> signIn(db::Session& book, std::string_view pin, const Clock& clock) {
    return book.transaction([&](db::Tx& tx) {
        auto user = checkPin(tx, pin, {}, clock);
        if (user)
            tx.execute("UPDATE users SET last_login_at = ? WHERE id = ?",
                       {nowIso(clock), user->id});
        return user;
    });
}

// True for any active owner's PIN; a wrong one is a miss on the shared throttle.
bool isOwnerPin(db::Tx& tx, std::string_view pin, const Clock& clock) {
    return checkPin(tx, pin, {.role = Role::Owner}, clock).has_value();
}

bool isOwnerPin(db::Session& book, std::string_view pin, const Clock& clock) {
    return checkPin(book, pin, {.role = Role::Owner}, clock).has_value();
}

// Reads no PIN columns, so the User carries none.
std::optional<User> findUser(db::Conn& book, std::int64_t userId) {
    const auto rows = book.select(R"(
        SELECT id, name, role, is_active, can_switch_detailed, last_login_at
        FROM users
        WHERE id = ?)",
                                  {userId});
    if (rows.empty()) return std::nullopt;
    return userOf(rows[0]);
}

// No owner-PIN override here; the Tx overload offers one.
void requirePermission(db::Conn& book, std::int64_t userId, std::string_view permission) {
    if (!holds(book, userId, permission)) throw AppError("notAllowed");
}

// An owner's PIN typed on the spot grants what the acting user lacks. A wrong one counts as a miss
// and may throw pinWait instead of notAllowed.
void requirePermission(db::Tx& tx, std::int64_t userId, std::string_view permission,
                       std::optional<std::string_view> ownerPin, const Clock& clock) {
    if (holds(tx, userId, permission)) return;
    if (ownerPin && isOwnerPin(tx, *ownerPin, clock)) return;
    throw AppError("notAllowed");
}

// Owners (every permission) and Ca users (mode.detailed is listed) always may; staff only through
// the flag.
bool mayUseDetailed(const User& user) {
    return hasPermission(user.role, "mode.detailed") || user.canSwitchDetailed;
}

// role = 'owner' is 1 for owners, so DESC puts them first, then name and id.
std::vector<User> activeUsers(db::Conn& book) {
    std::vector<User> out;
    for (const auto& r : book.select(R"(
        SELECT id, name, role, is_active, can_switch_detailed, last_login_at
        FROM users
        WHERE is_active = 1
        ORDER BY role = 'owner' DESC, name, id)"))
        out.push_back(userOf(r));
    return out;
}

// Any row at all, turned-off users included, blocks this.
std::int64_t createFirstOwner(db::Tx& tx, std::string_view name, std::string_view pin,
                              const Clock& clock) {
    // Once anyone can sign in, people are added only with the right to.
    if (!tx.select("SELECT 1 FROM users LIMIT 1").empty()) throw AppError("notAllowed");
    return insertUser(tx, name, Role::Owner, pin, DetailedView::Yes, clock);
}

// Without kManageUsers this throws notAllowed before the PIN is checked or anything is written.
std::int64_t createUser(db::Tx& tx, std::int64_t actingUserId, std::string_view name, Role role,
                        std::string_view pin, DetailedView detailed, const Clock& clock) {
    requirePermission(tx, actingUserId, kManageUsers);
    return insertUser(tx, name, role, pin, detailed, clock);
}

// An unknown target throws before any PIN is compared. Changing one's own PIN needs the current
// one, checked against that user only and counted as a miss when wrong. Changing someone else's
// needs kManageUsers and no old PIN.
void changePin(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, const NewPin& pin,
               const Clock& clock) {
    mustFind(tx, userId);
    if (actingUserId == userId) {
        // Whoever stands at an unlocked screen must still know the PIN they replace.
        if (!pin.current || !checkPin(tx, *pin.current, {.userId = userId}, clock))
            throw AppError("wrongPin");
    } else {
        requirePermission(tx, actingUserId, kManageUsers);
    }
    // The user's own row is excepted, so keeping the same PIN passes; the salt is new every time.
    checkPinFree(tx, pin.pin, userId, clock);
    const std::string salt = newSalt();
    tx.execute("UPDATE users SET pin_hash = ?, pin_salt = ? WHERE id = ?",
               {hashPin(pin.pin, salt), salt, userId});
}

// Turning someone on needs no further check. Turning off refuses oneself and the last active
// owner. An owner already off passes, since only active owners are counted.
void setActive(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, bool active) {
    requirePermission(tx, actingUserId, kManageUsers);
    const User user = mustFind(tx, userId);
    if (!active) {
        if (userId == actingUserId) throw AppError("cannotTurnOffYourself");
        if (user.role == Role::Owner && user.isActive && activeOwners(tx) <= 1)
            throw AppError("lastOwner");
    }
    tx.execute("UPDATE users SET is_active = ? WHERE id = ?", {active, userId});
}

// Demoting the last active owner is refused. can_switch_detailed is left as it is, so an owner
// created with the switch keeps it after becoming staff.
void setRole(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, Role role) {
    requirePermission(tx, actingUserId, kManageUsers);
    const User user = mustFind(tx, userId);
    if (user.role == Role::Owner && role != Role::Owner && user.isActive && activeOwners(tx) <= 1)
        throw AppError("lastOwner");
    tx.execute("UPDATE users SET role = ? WHERE id = ?", {roleCode(role), userId});
}

// Only the flag changes; for owners and Ca users mayUseDetailed does not depend on it.
void setDetailedView(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId,
                     DetailedView detailed) {
    requirePermission(tx, actingUserId, kManageUsers);
    mustFind(tx, userId);
    tx.execute(R"(
        UPDATE users
        SET can_switch_detailed = ?
        WHERE id = ?)",
               {detailed == DetailedView::Yes, userId});
}

// No permission check here; started_at and last_seen_at begin equal, and the new session id is
// returned.
std::int64_t startSession(db::Conn& book, std::int64_t userId, std::string_view device,
                          const Clock& clock) {
    const auto now = nowIso(clock);
    return book.execute(R"(
        INSERT INTO sessions (user_id, device, started_at, last_seen_at)
        VALUES (?, ?, ?, ?))",
                        {userId, device, now, now})
        .lastInsertId;
}

// A missing row, or one with ended_at set, reports EndedByOwner, including a session closed
// through endSession. Otherwise last_seen_at moves to now.
Heartbeat refreshSession(db::Conn& book, std::int64_t sessionId, const Clock& clock) {
    const auto rows = book.select("SELECT ended_at FROM sessions WHERE id = ?", {sessionId});
    if (rows.empty() || !rows[0]["ended_at"].isNull()) return Heartbeat::EndedByOwner;
    book.execute("UPDATE sessions SET last_seen_at = ? WHERE id = ?", {nowIso(clock), sessionId});
    return Heartbeat::Alive;
}

// Only an open session is closed, so a second call keeps the first end time.
void endSession(db::Conn& book, std::int64_t sessionId, const Clock& clock) {
    const auto now = nowIso(clock);
    book.execute("UPDATE sessions SET ended_at = ?, last_seen_at = ? WHERE id = ? AND ended_at IS NULL",
                 {now, now, sessionId});
}

// Needs settings.manage, not kManageUsers. It records who ended the session, leaves last_seen_at
// alone, and leaves an already ended session untouched.
void logOutSession(db::Tx& tx, std::int64_t actingUserId, std::int64_t sessionId, const Clock& clock) {
    requirePermission(tx, actingUserId, "settings.manage");
    tx.execute("UPDATE sessions SET ended_at = ?, ended_by = ? WHERE id = ? AND ended_at IS NULL",
               {nowIso(clock), actingUserId, sessionId});
}

// Turned-off people are included. owners is the same active-owner count on every row, so a caller
// can spot the last owner without a second query. Owners come first, then active before inactive.
db::Rows listPeople(db::Conn& book) {
    return book.select(R"(
        SELECT id, name, role, is_active, can_switch_detailed, last_login_at,
               (SELECT count(*) FROM users WHERE role = 'owner' AND is_active = 1) AS owners
        FROM users
        ORDER BY role = 'owner' DESC, is_active DESC, name, id)");
}

// Newest start first, with id breaking ties; the inner join leaves out sessions whose user row is
// gone.
db::Rows listSessions(db::Conn& book, std::int64_t limit) {
    return book.select(R"(
        SELECT s.id, s.device, s.started_at, s.last_seen_at, s.ended_at, u.name, u.role
        FROM sessions s
        JOIN users u ON u.id = s.user_id
        ORDER BY s.started_at DESC, s.id DESC
        LIMIT ?)",
                       {limit});
}

}  // namespace app::users
