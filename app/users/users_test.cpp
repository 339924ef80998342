#include "app/users/users.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/errors.h"
#include "tests/support/company_book.h"

namespace app::users {
namespace {

using namespace std::chrono;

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
    book.create();
    auto keyOf = [&](std::string_view pin) -> std::string {
        try {
            book.tx([&](db::Tx& tx) {
                createUser(tx, 1, "Ravi", Role::Staff, pin, DetailedView::No, book.clock);
            });
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    EXPECT_EQ(keyOf("12a4"), "pinNotFourDigits");
    EXPECT_EQ(keyOf("12345"), "pinNotFourDigits");
    EXPECT_EQ(keyOf("٣٤٥٦"), "pinNotFourDigits");  // digits, but not ASCII ones
    EXPECT_EQ(keyOf("1234"), "pinTaken");          // the owner's
    EXPECT_EQ(keyOf("4321"), "");
    book.exec("UPDATE users SET is_active = 0 WHERE name = 'Ravi'");
    EXPECT_EQ(keyOf("4321"), "pinTaken");  // a turned-off user still holds it
}

// How a try ended: "" when it went through, else the refusal's text key,
// with the seconds to wait after a colon for `pinWait`.
template <class F>
std::string outcome(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        if (e.key() != "pinWait") return e.key();
        return "pinWait:" + std::to_string(std::get<std::int64_t>(e.args().at("count")));
    }
    return "";
}

constexpr std::int64_t kOwner = 1;  // the shop's first owner, PIN 1234

class PinPads : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        staff = book.tx([&](db::Tx& tx) {
            return createUser(tx, kOwner, "Meena", Role::Staff, "5555", DetailedView::No,
                              book.clock);
        });
    }
    // The PIN screen.
    std::string signInWith(std::string_view pin) {
        return outcome([&] {
            if (!book.session([&](db::Session& s) { return signIn(s, pin, book.clock); }))
                throw AppError("wrongPin");
        });
    }
    // The owner-PIN dialog.
    std::string ownerDialog(std::string_view pin) {
        return outcome([&] {
            if (!book.session([&](db::Session& s) { return isOwnerPin(s, pin, book.clock); }))
                throw AppError("wrongPin");
        });
    }
    // The owner's PIN handed to an action the staff member lacks the right for.
    std::string ownerForAction(std::string_view pin) {
        return outcome([&] {
            book.tx([&](db::Tx& tx) {
                requirePermission(tx, staff, "records.delete", pin, book.clock);
            });
        });
    }
    // The staff member changing their own PIN to `next`.
    std::string ownChange(std::string_view current, std::string_view next = "7777") {
        return outcome([&] {
            book.tx([&](db::Tx& tx) {
                changePin(tx, staff, staff, {.pin = next, .current = current}, book.clock);
            });
        });
    }

    tarlo::test::CompanyBook book;
    std::int64_t staff = 0;
};

TEST_F(PinPads, FiveFreeMissesThenDoublingWaits) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(signInWith("0000"), "wrongPin");
    EXPECT_EQ(signInWith("0000"), "pinWait:30");  // the miss that starts a wait says so
    EXPECT_EQ(signInWith("1234"), "pinWait:30");  // even the right PIN waits
    book.clock.advance(seconds(29));
    EXPECT_EQ(signInWith("1234"), "pinWait:1");
    book.clock.advance(seconds(1));
    EXPECT_EQ(signInWith("0000"), "pinWait:60");
    EXPECT_EQ(signInWith("1234"), "pinWait:60");
    book.clock.advance(seconds(60));
    EXPECT_EQ(signInWith("1234"), "");
    // A match starts the count afresh.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(signInWith("0000"), "wrongPin");
    EXPECT_EQ(signInWith("5555"), "");
    EXPECT_EQ(signInWith("0000"), "wrongPin");
}

// The owner's PIN could be guessed without limit from the owner-PIN dialog,
// and an action refused for a wrong PIN rolled its miss back with it.
TEST_F(PinPads, OwnerPinGuessesAreThrottledAndTheWaitSurvivesARestart) {
    EXPECT_EQ(ownerDialog("0000"), "wrongPin");
    EXPECT_EQ(ownerDialog("5555"), "wrongPin");  // a staff PIN is no owner PIN
    EXPECT_EQ(ownerForAction("0001"), "notAllowed");
    EXPECT_EQ(ownerForAction("0002"), "notAllowed");
    EXPECT_EQ(ownerDialog("0003"), "pinWait:30");
    EXPECT_EQ(ownerDialog("1234"), "pinWait:30");
    EXPECT_EQ(ownerForAction("1234"), "pinWait:30");
    EXPECT_EQ(signInWith("1234"), "pinWait:30");  // one throttle for every PIN pad of the book

    book.reopen();
    book.clock.advance(seconds(10));
    EXPECT_EQ(ownerDialog("1234"), "pinWait:20");
    EXPECT_EQ(signInWith("1234"), "pinWait:20");
    book.clock.advance(seconds(20));
    EXPECT_EQ(ownerForAction("1234"), "");
}

TEST_F(PinPads, ChangingOwnPinAsksTheCurrentOneUnderTheThrottle) {
    EXPECT_EQ(ownChange("1234"), "wrongPin");  // the owner's PIN is not this user's
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ownChange("0000"), "wrongPin");
    // The screen's first step asks the same question of the same throttle.
    EXPECT_EQ(outcome([&] {
                  if (!book.session([&](db::Session& s) {
                          return checkPin(s, "0001", {.userId = staff}, book.clock);
                      }))
                      throw AppError("wrongPin");
              }),
              "pinWait:30");
    EXPECT_EQ(ownChange("5555"), "pinWait:30");
    book.clock.advance(seconds(30));
    EXPECT_EQ(ownChange("5555"), "");
    EXPECT_EQ(signInWith("7777"), "");
}

// "Someone already uses this PIN" tells that a PIN signs someone in: staff
// could try PINs through their own PIN change without end.
TEST_F(PinPads, ATakenPinCountsAsAMiss) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ownChange("5555", "1234"), "pinTaken");
    EXPECT_EQ(ownChange("5555", "4321"), "pinWait:30");
    book.clock.advance(seconds(30));
    EXPECT_EQ(ownChange("5555", "4321"), "");
}

TEST_F(PinPads, PeopleAreManagedOnlyWithTheRight) {
    struct Case {
        const char* name;
        std::function<void(db::Tx&)> act;
        const char* refused;
    };
    const Case cases[] = {
        {"staff adds a person",
         [&](db::Tx& tx) {
             createUser(tx, staff, "Ravi", Role::Staff, "4321", DetailedView::No, book.clock);
         },
         "notAllowed"},
        {"staff makes themselves owner",
         [&](db::Tx& tx) { setRole(tx, staff, staff, Role::Owner); }, "notAllowed"},
        {"staff changes the owner's role",
         [&](db::Tx& tx) { setRole(tx, staff, kOwner, Role::Staff); }, "notAllowed"},
        {"staff turns the owner off", [&](db::Tx& tx) { setActive(tx, staff, kOwner, false); },
         "notAllowed"},
        {"staff lets themselves open Detailed",
         [&](db::Tx& tx) { setDetailedView(tx, staff, staff, DetailedView::Yes); }, "notAllowed"},
        {"staff changes the owner's PIN",
         [&](db::Tx& tx) { changePin(tx, staff, kOwner, {.pin = "4321"}, book.clock); },
         "notAllowed"},
        {"staff changes their own PIN without the current one",
         [&](db::Tx& tx) { changePin(tx, staff, staff, {.pin = "4321"}, book.clock); }, "wrongPin"},
        {"a second first owner",
         [&](db::Tx& tx) { createFirstOwner(tx, "Kiran", "4321", book.clock); }, "notAllowed"},
        {"the owner lets staff open Detailed",
         [&](db::Tx& tx) { setDetailedView(tx, kOwner, staff, DetailedView::Yes); }, ""},
        {"the owner adds a person",
         [&](db::Tx& tx) {
             createUser(tx, kOwner, "Ravi", Role::Ca, "4321", DetailedView::No, book.clock);
         },
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome([&] { book.tx(c.act); }), c.refused) << c.name;
    EXPECT_EQ(book.count("SELECT count(*) FROM users WHERE role = 'owner' AND is_active = 1"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM users WHERE name = 'Ravi' AND role = 'ca'"), 1);
    EXPECT_EQ(book.count("SELECT can_switch_detailed FROM users WHERE name = 'Meena'"), 1);
}

}  // namespace
}  // namespace app::users
