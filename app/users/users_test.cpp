#include "app/users/users.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "tests/support/company_book.h"

namespace app::users {
namespace {

TEST(Pin, HashMatchesAnIndependentComputation) {
    // hashlib.pbkdf2_hmac('sha256', pin, salt_text, 20000).hex()
    EXPECT_EQ(hashPin("1234", "0123456789abcdef0123456789abcdef"),
              "f6750d9f222ca449ba5b84f544573a333d1ff9b8f63312e67e68474cbf7e6c59");
    EXPECT_EQ(hashPin("0000", "ffffffffffffffffffffffffffffffff"),
              "c6387f80567323b93159813a3db2d45f30cb05eef4b65b85ed2a9c4e0c97bdb9");
    const auto a = newSalt(), b = newSalt();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_NE(hashPin("1234", a), hashPin("1234", b));
}

TEST(Permissions, RolesAsTabled) {
    struct Case {
        Role role;
        const char* permission;
        bool allowed;
    };
    const Case cases[] = {
        {Role::Owner, "bill.cancel", true},     {Role::Owner, "no.such.right", true},
        {Role::Staff, "bill.create", true},     {Role::Staff, "bill.edit_today", true},
        {Role::Staff, "money.in", true},        {Role::Staff, "money.out", false},
        {Role::Staff, "reports.view", false},   {Role::Staff, "mode.detailed", false},
        {Role::Ca, "reports.profit", true},     {Role::Ca, "mode.detailed", true},
        {Role::Ca, "bill.create", false},       {Role::Ca, "stock.edit", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasPermission(c.role, c.permission), c.allowed)
            << roleCode(c.role) << " " << c.permission;
}

TEST(Users, PinsAreFourDigitsAndUniqueAmongAllUsers) {
    tarlo::test::CompanyBook book;
    auto keyOf = [&](std::string_view pin) -> std::string {
        try {
            book.tx([&](db::Tx& tx) {
                createUser(tx, "Ravi", Role::Staff, pin, DetailedView::No, book.clock);
            });
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    EXPECT_EQ(keyOf("12a4"), "pinNotFourDigits");
    EXPECT_EQ(keyOf("12345"), "pinNotFourDigits");
    EXPECT_EQ(keyOf("٣٤٥٦"), "pinNotFourDigits");  // digits, but not ASCII ones
    EXPECT_EQ(keyOf("4321"), "");
    book.exec("UPDATE users SET is_active = 0 WHERE name = 'Ravi'");
    EXPECT_EQ(keyOf("4321"), "pinTaken");  // a turned-off user still holds it
}

}  // namespace
}  // namespace app::users
