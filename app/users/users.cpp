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

constexpr int kPinRounds = 20000;

const std::string_view kStaff[] = {"bill.create", "bill.edit_today", "money.in", "stock.view",
                                   "parties.view"};
const std::string_view kCa[] = {"stock.view", "parties.view", "reports.view", "reports.profit",
                                "mode.detailed"};
const std::string_view kOwner[] = {
    "bill.create",    "bill.edit_today", "bill.edit_old",   "bill.cancel",    "money.in",
    "money.out",      "stock.view",      "stock.edit",      "parties.view",   "parties.edit",
    "reports.view",   "reports.profit",  "records.delete",  "settings.manage", "staff.manage",
    "backup.restore", "year.close",      "mode.detailed"};

std::string hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xf];
    }
    return out;
}

bool isFourDigits(std::string_view pin) {
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view roleCode(Role role) {
    switch (role) {
        case Role::Owner: return "owner";
        case Role::Staff: return "staff";
        case Role::Ca: return "ca";
    }
    return "";
}

std::optional<Role> roleFromCode(std::string_view code) {
    if (code == "owner") return Role::Owner;
    if (code == "staff") return Role::Staff;
    if (code == "ca") return Role::Ca;
    return std::nullopt;
}

std::span<const std::string_view> rolePermissions(Role role) {
    switch (role) {
        case Role::Owner: return kOwner;
        case Role::Staff: return kStaff;
        case Role::Ca: return kCa;
    }
    return {};
}

bool hasPermission(Role role, std::string_view permission) {
    if (role == Role::Owner) return true;
    const auto list = rolePermissions(role);
    return std::find(list.begin(), list.end(), permission) != list.end();
}

std::string hashPin(std::string_view pin, std::string_view salt) {
    std::array<unsigned char, 32> out{};
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kPinRounds, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PIN hashing failed");
    return hex(out.data(), out.size());
}

std::string newSalt() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a PIN salt");
    return hex(bytes.data(), bytes.size());
}

void checkPinFree(db::Conn& book, std::string_view pin, std::optional<std::int64_t> except);

std::int64_t createUser(db::Tx& tx, std::string_view name, Role role, std::string_view pin,
                        DetailedView detailed, const Clock& clock) {
    checkPinFree(tx, pin, std::nullopt);
    const std::string salt = newSalt();
    const bool canSwitch = role != Role::Staff || detailed == DetailedView::Yes;
    return tx.execute(R"(
        INSERT INTO users (name, role, pin_hash, pin_salt, is_active, can_switch_detailed, created_at)
        VALUES (?, ?, ?, ?, 1, ?, ?))",
                      {name, roleCode(role), hashPin(pin, salt), salt, canSwitch, nowIso(clock)})
        .lastInsertId;
}

std::optional<User> findUserByPin(db::Conn& book, std::string_view pin, std::optional<Role> role) {
    if (!isFourDigits(pin)) return std::nullopt;
    for (const auto& r : book.select(R"(
        SELECT id, name, role, pin_hash, pin_salt, is_active, can_switch_detailed, last_login_at
        FROM users
        WHERE is_active = 1
        ORDER BY id)")) {
        const auto userRole = roleFromCode(r["role"].toText());
        if (!userRole || (role && *role != *userRole)) continue;
        if (hashPin(pin, r["pin_salt"].toText()) != r["pin_hash"].toText()) continue;
        return User{r["id"].toInt(), r["name"].toText(), *userRole, true,
                    r["can_switch_detailed"].toInt() != 0, r["last_login_at"].optText()};
    }
    return std::nullopt;
}

void stampLogin(db::Conn& book, std::int64_t userId, const Clock& clock) {
    book.execute("UPDATE users SET last_login_at = ? WHERE id = ?", {nowIso(clock), userId});
}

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

namespace app::users {

namespace {

User userOf(const db::Row& r) {
    return User{r["id"].toInt(),
                r["name"].toText(),
                roleFromCode(r["role"].toText()).value_or(Role::Staff),
                r["is_active"].toInt() != 0,
                r["can_switch_detailed"].toInt() != 0,
                r["last_login_at"].optText()};
}

}  // namespace

void checkPinFree(db::Conn& book, std::string_view pin, std::optional<std::int64_t> except) {
    if (!isFourDigits(pin)) throw AppError("pinNotFourDigits");
    for (const auto& row : book.select("SELECT id, pin_hash, pin_salt FROM users")) {
        if (except && row["id"].toInt() == *except) continue;
        if (hashPin(pin, row["pin_salt"].toText()) == row["pin_hash"].toText())
            throw AppError("pinTaken");
    }
}

namespace {

std::int64_t activeOwners(db::Conn& book) {
    return book.select("SELECT count(*) AS n FROM users WHERE role = 'owner' AND is_active = 1")[0]["n"]
        .toInt();
}

}  // namespace

bool isOwnerPin(db::Conn& book, std::string_view pin) {
    return findUserByPin(book, pin, Role::Owner).has_value();
}

std::optional<User> findUser(db::Conn& book, std::int64_t userId) {
    const auto rows = book.select(R"(
        SELECT id, name, role, is_active, can_switch_detailed, last_login_at
        FROM users
        WHERE id = ?)",
                                  {userId});
    if (rows.empty()) return std::nullopt;
    return userOf(rows[0]);
}

void requirePermission(db::Conn& book, std::int64_t userId, std::string_view permission,
                       std::optional<std::string_view> ownerPin) {
    const auto user = findUser(book, userId);
    if (user && user->isActive && hasPermission(user->role, permission)) return;
    if (ownerPin && isOwnerPin(book, *ownerPin)) return;
    throw AppError("notAllowed");
}

bool mayUseDetailed(const User& user) {
    return hasPermission(user.role, "mode.detailed") || user.canSwitchDetailed;
}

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

void changePin(db::Tx& tx, std::int64_t userId, std::string_view pin, const Clock&) {
    checkPinFree(tx, pin, userId);
    const std::string salt = newSalt();
    tx.execute("UPDATE users SET pin_hash = ?, pin_salt = ? WHERE id = ?",
               {hashPin(pin, salt), salt, userId});
}

void setActive(db::Tx& tx, std::int64_t actingUserId, std::int64_t userId, bool active) {
    const auto user = findUser(tx, userId);
    if (!user) throw std::runtime_error("no such user");
    if (!active) {
        if (userId == actingUserId) throw AppError("cannotTurnOffYourself");
        if (user->role == Role::Owner && user->isActive && activeOwners(tx) <= 1)
            throw AppError("lastOwner");
    }
    tx.execute("UPDATE users SET is_active = ? WHERE id = ?", {active, userId});
}

void setRole(db::Tx& tx, std::int64_t userId, Role role) {
    const auto user = findUser(tx, userId);
    if (!user) throw std::runtime_error("no such user");
    if (user->role == Role::Owner && role != Role::Owner && user->isActive && activeOwners(tx) <= 1)
        throw AppError("lastOwner");
    tx.execute("UPDATE users SET role = ? WHERE id = ?", {roleCode(role), userId});
}

std::int64_t PinThrottle::waitSeconds() const {
    const auto left = m_blockedUntil - m_clock.now();
    if (left <= Clock::TimePoint::duration::zero()) return 0;
    return std::chrono::ceil<std::chrono::seconds>(left).count();
}

void PinThrottle::recordMiss() {
    constexpr int kFreeMisses = 5;
    ++m_misses;
    if (m_misses < kFreeMisses) return;
    // The fifth miss waits 30 s, each further one doubles it (capped at a day).
    const int doublings = std::min(m_misses - kFreeMisses, 12);
    const auto wait = std::min<std::int64_t>(30LL << doublings, 86400);
    m_blockedUntil = m_clock.now() + std::chrono::seconds(wait);
}

void PinThrottle::recordSuccess() {
    m_misses = 0;
    m_blockedUntil = {};
}

std::optional<User> signIn(db::Conn& book, PinThrottle& throttle, std::string_view pin,
                           const Clock& clock) {
    if (const auto wait = throttle.waitSeconds(); wait > 0)
        throw AppError("pinWait", {{"count", wait}});
    auto user = findUserByPin(book, pin);
    if (!user) {
        throttle.recordMiss();
        return std::nullopt;
    }
    throttle.recordSuccess();
    stampLogin(book, user->id, clock);
    return user;
}

std::int64_t startSession(db::Conn& book, std::int64_t userId, std::string_view device,
                          const Clock& clock) {
    const auto now = nowIso(clock);
    return book.execute(R"(
        INSERT INTO sessions (user_id, device, started_at, last_seen_at)
        VALUES (?, ?, ?, ?))",
                        {userId, device, now, now})
        .lastInsertId;
}

Heartbeat refreshSession(db::Conn& book, std::int64_t sessionId, const Clock& clock) {
    const auto rows = book.select("SELECT ended_at FROM sessions WHERE id = ?", {sessionId});
    if (rows.empty() || !rows[0]["ended_at"].isNull()) return Heartbeat::EndedByOwner;
    book.execute("UPDATE sessions SET last_seen_at = ? WHERE id = ?", {nowIso(clock), sessionId});
    return Heartbeat::Alive;
}

void endSession(db::Conn& book, std::int64_t sessionId, const Clock& clock) {
    const auto now = nowIso(clock);
    book.execute("UPDATE sessions SET ended_at = ?, last_seen_at = ? WHERE id = ? AND ended_at IS NULL",
                 {now, now, sessionId});
}

void logOutSession(db::Tx& tx, std::int64_t actingUserId, std::int64_t sessionId, const Clock& clock) {
    requirePermission(tx, actingUserId, "settings.manage");
    tx.execute("UPDATE sessions SET ended_at = ?, ended_by = ? WHERE id = ? AND ended_at IS NULL",
               {nowIso(clock), actingUserId, sessionId});
}

}  // namespace app::users
