/*
 * Checks postingRules and the netting helpers against a fixed set of ledger ids. One table holds a
 * valid input of each posting shape with the exact entries expected in order. Another holds
 * invalid inputs with the PostingError problem code each must raise. A last test covers
 * netByLedger's order and zero-dropping, and negateEntries.
 */
#include "app/posting/posting_rules.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"

namespace app::posting {
namespace {

// Fixed ids let expected entries name ledgers by number. For example, 1 is cash, 2 bank, 6
// purchase, 7 and 8 output CGST and SGST, 11 to 13 input CGST, SGST and IGST, 15 round-off, 16 and
// 17 the discount ledgers.
SystemLedgers ledgers() {
    return {.cash = 1,
            .bank = 2,
            .capital = 3,
            .suspense = 4,
            .sales = 5,
            .purchase = 6,
            .outputCgst = 7,
            .outputSgst = 8,
            .outputIgst = 9,
            .outputCess = 10,
            .inputCgst = 11,
            .inputSgst = 12,
            .inputIgst = 13,
            .inputCess = 14,
            .roundOff = 15,
            .discountAllowed = 16,
            .discountReceived = 17};
}

// Party and expense ids sit outside 1 to 17, so an entry on them cannot be mistaken for a system
// ledger.
constexpr std::int64_t kParty = 50;
constexpr std::int64_t kExpense = 60;

// Gives the problem code of a PostingError, or "none" when the input posts. Any other exception
// escapes and fails the test.
std::string problemOf(const PostingInput& input) {
    try {
        postingRules(input, ledgers());
    } catch (const PostingError& e) {
        return e.problem();
    }
    return "none";
}

TEST(PostingRules, EntriesOfEachShape) {
    // Each case pairs one input with the entries it must produce, in order. A change to the
    // posting order breaks these expectations even when the totals stay the same.
    struct Case {
        const char* name;
        PostingInput input;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"receipt with discount",
         MoneyPosting{VoucherType::Receipt, 1, kParty, Paise{10000}, Paise{500}},
         {{1, Paise{10000}}, {16, Paise{500}}, {kParty, Paise{-10500}}}},
        {"payment with discount",
         MoneyPosting{VoucherType::Payment, 2, kParty, Paise{10000}, Paise{500}},
         {{kParty, Paise{10500}}, {17, Paise{-500}}, {2, Paise{-10000}}}},
        {"expense paid in cash",
         MoneyPosting{VoucherType::Payment, 1, kExpense, Paise{2500}, Paise{0}},
         {{kExpense, Paise{2500}}, {1, Paise{-2500}}}},
        {"contra cash to bank",
         ContraPosting{1, 2, Paise{700000}},
         {{2, Paise{700000}}, {1, Paise{-700000}}}},
        {"journal drops zero lines",
         JournalPosting{{{kExpense, Paise{300}}, {3, Paise{0}}, {1, Paise{-300}}}},
         {{kExpense, Paise{300}}, {1, Paise{-300}}}},
        // A purchase on credit with a round-off below zero: Dr purchase and
        // input tax, the round-off credited, Cr the supplier.
        {"purchase on credit",
         TradePosting{
             .type = VoucherType::Purchase,
             .lines = {{Paise{10000}, Paise{250}, Paise{250}, Paise{0}, Paise{0}, std::nullopt}},
             .roundOff = Paise{0},
             .total = Paise{10500},
             .partyLedgerId = kParty,
             .settlements = {}},
         {{6, Paise{10000}}, {11, Paise{250}}, {12, Paise{250}}, {kParty, Paise{-10500}}}},
        {"sale return paid back in cash to a walk-in",
         TradePosting{
             .type = VoucherType::CreditNote,
             .lines = {{Paise{10000}, Paise{900}, Paise{900}, Paise{0}, Paise{0}, kExpense}},
             .roundOff = Paise{0},
             .total = Paise{11800},
             .partyLedgerId = std::nullopt,
             .settlements = {{1, Paise{11800}}}},
         {{kExpense, Paise{10000}}, {7, Paise{900}}, {8, Paise{900}}, {1, Paise{-11800}}}},
        {"purchase return settled in part",
         TradePosting{
             .type = VoucherType::DebitNote,
             .lines = {{Paise{1000}, Paise{0}, Paise{0}, Paise{50}, Paise{0}, std::nullopt}},
             .roundOff = Paise{-50},
             .total = Paise{1000},
             .partyLedgerId = kParty,
             .settlements = {{2, Paise{400}}}},
         {{6, Paise{-1000}},
          {13, Paise{-50}},
          {15, Paise{50}},
          {kParty, Paise{1000}},
          {kParty, Paise{-400}},
          {2, Paise{400}}}},
        {"nothing to post", NoPosting{}, {}},
    };
    // The case name is appended to the failure message, so a failing row identifies itself.
    for (const auto& c : cases) EXPECT_EQ(postingRules(c.input, ledgers()), c.entries) << c.name;
}

// Every case is meant to trip exactly one rule, so the returned code names that rule.
TEST(PostingRules, Refusals) {
    // This line sums to 11800. Cases with total 11800 therefore pass the line-total check and fail
    // only on the rule they test.
    const LineAmounts line{Paise{10000}, Paise{900}, Paise{900}, Paise{0}, Paise{0}, std::nullopt};
    struct Case {
        const char* name;
        PostingInput input;
        const char* problem;
    };
    // A receipt below zero shares zero-amount because the check is amount <= 0. A journal with
    // only a zero line is empty once emit drops it. The one-sided journal sums to 10 and is caught
    // by the final balance check. The walk-in cases miss the total by 100 and by 1.
    const Case cases[] = {
        {"receipt of 0", MoneyPosting{VoucherType::Receipt, 1, kParty, Paise{0}, Paise{0}},
         "zero-amount"},
        {"receipt below 0", MoneyPosting{VoucherType::Receipt, 1, kParty, Paise{-5}, Paise{0}},
         "zero-amount"},
        {"receipt into the party's own ledger",
         MoneyPosting{VoucherType::Receipt, kParty, kParty, Paise{100}, Paise{0}}, "same-ledger"},
        {"receipt with a negative discount",
         MoneyPosting{VoucherType::Receipt, 1, kParty, Paise{100}, Paise{-20}},
         "negative-discount"},
        {"contra of 0", ContraPosting{1, 2, Paise{0}}, "zero-amount"},
        {"contra to itself", ContraPosting{1, 1, Paise{10}}, "same-ledger"},
        {"empty journal", JournalPosting{{{1, Paise{0}}}}, "zero-amount"},
        {"one-sided journal", JournalPosting{{{1, Paise{100}}, {3, Paise{-90}}}}, "unbalanced"},
        {"lines do not add up",
         TradePosting{.type = VoucherType::Sale,
                      .lines = {line},
                      .roundOff = Paise{0},
                      .total = Paise{11900},
                      .partyLedgerId = kParty,
                      .settlements = {}},
         "lines-total-mismatch"},
        {"walk-in short",
         TradePosting{.type = VoucherType::Sale,
                      .lines = {line},
                      .roundOff = Paise{0},
                      .total = Paise{11800},
                      .partyLedgerId = std::nullopt,
                      .settlements = {{1, Paise{11700}}}},
         "walkin-unpaid"},
        {"walk-in over",
         TradePosting{.type = VoucherType::Sale,
                      .lines = {line},
                      .roundOff = Paise{0},
                      .total = Paise{11800},
                      .partyLedgerId = std::nullopt,
                      .settlements = {{1, Paise{11801}}}},
         "overpaid-walkin"},
        {"negative settlement",
         TradePosting{.type = VoucherType::Sale,
                      .lines = {line},
                      .roundOff = Paise{0},
                      .total = Paise{11800},
                      .partyLedgerId = kParty,
                      .settlements = {{1, Paise{-100}}}},
         "negative-payment"},
    };
    // Each code is compared by string, with the case name added on failure.
    for (const auto& c : cases) EXPECT_EQ(problemOf(c.input), c.problem) << c.name;
}

// Ledger 5 comes to -100 + 100 = 0 and is dropped even though it was met first. Ledger 1 nets 100
// - 70 = 30 and ledger 7 stays -30, in the order first met. The negation keeps position and flips
// the sign of the first entry.
TEST(PostingRules, NetByLedgerKeepsFirstSeenOrderAndDropsZeros) {
    const std::vector<Entry> entries{
        {5, Paise{-100}}, {1, Paise{100}}, {5, Paise{100}}, {7, Paise{-30}}, {1, Paise{-70}}};
    EXPECT_EQ(netByLedger(entries), (std::vector<Entry>{{1, Paise{30}}, {7, Paise{-30}}}));
    EXPECT_EQ(negateEntries(entries)[0], (Entry{5, Paise{100}}));
}

}  // namespace
}  // namespace app::posting
