#include "app/users/users.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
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

std::int64_t createUser(db::Tx& tx, std::string_view name, Role role, std::string_view pin,
                        DetailedView detailed, const Clock& clock) {
    if (!isFourDigits(pin)) throw AppError("pinNotFourDigits");
    for (const auto& row : tx.select("SELECT pin_hash, pin_salt FROM users")) {
        if (hashPin(pin, row["pin_salt"].toText()) == row["pin_hash"].toText())
            throw AppError("pinTaken");
    }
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

}  // namespace app::users
