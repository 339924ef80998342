#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace app::users
