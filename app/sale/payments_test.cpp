/*
 * Checks the payment rows, unpaid part and save problem of each payment choice against one
 * 50000-paise bill, then the order in which problems are reported and the change to give back.
 */
#include "app/sale/payments.h"

#include <gtest/gtest.h>

namespace app::sale {
namespace {

// One line of 1000 milli-units at 50000 paise. The tests pass the total of 50000 separately rather
// than computing it.
SaleState bill(Pay pay, std::optional<std::int64_t> party = std::nullopt,
               DocType type = DocType::Sale) {
    SaleState s;
    s.type = type;
    s.partyId = party;
    s.pay = pay;
    SaleLine l;
    l.itemId = 1;
    l.qty = MilliQty{1000};
    l.rate = Paise{50000};
    s.lines.push_back(l);
    return s;
}

TEST(Payments, RowsUnpaidPartAndProblemOfEachChoice) {
    using posting::PaymentMode;
    constexpr std::int64_t kParty = 5;
    SaleState split = bill(Pay::Split, kParty);
    // Cash 20000, UPI 10000 and card 0: the card row is left out and 20000 stays unpaid.
    split.split = {Paise{20000}, Paise{10000}, Paise{0}};
    SaleState walkInSplit = split;
    walkInSplit.partyId.reset();
    SaleState overSplit = split;
    // Card 30000 brings the split to 60000, which is 10000 over the bill, so the unpaid part is
    // -10000.
    overSplit.split.card = Paise{30000};
    SaleState cheque = bill(Pay::Cheque, kParty);
    // Blank after trimming, so it counts as no number; the cheque row is still produced.
    cheque.cheque.number = "  ";
    SaleState chequeWithNumber = cheque;
    chequeWithNumber.cheque.number = "004512";
    SaleState walkInSplitExact = walkInSplit;
    // 20000 + 10000 + 20000 pays the walk-in's 50000 exactly.
    walkInSplitExact.split.card = Paise{20000};

    struct Case {
        const char* what;
        SaleState state;
        std::vector<std::pair<PaymentMode, std::int64_t>> rows;
        std::int64_t unpaid;
        std::optional<std::string_view> problem;
    };
    const Case cases[] = {
        {"cash", bill(Pay::Cash), {{PaymentMode::Cash, 50000}}, 0, std::nullopt},
        {"upi", bill(Pay::Upi), {{PaymentMode::Upi, 50000}}, 0, std::nullopt},
        {"party on udhaar", bill(Pay::Credit, kParty), {}, 50000, std::nullopt},
        {"walk-in on udhaar", bill(Pay::Credit), {}, 50000, "walkin-udhaar"},
        {"party pays part by split",
         split,
         {{PaymentMode::Cash, 20000}, {PaymentMode::Upi, 10000}},
         20000,
         std::nullopt},
        {"walk-in pays part by split",
         walkInSplit,
         {{PaymentMode::Cash, 20000}, {PaymentMode::Upi, 10000}},
         20000,
         "split-mismatch"},
        {"walk-in pays all by split",
         walkInSplitExact,
         {{PaymentMode::Cash, 20000}, {PaymentMode::Upi, 10000}, {PaymentMode::Card, 20000}},
         0,
         std::nullopt},
        {"split above the bill",
         overSplit,
         {{PaymentMode::Cash, 20000}, {PaymentMode::Upi, 10000}, {PaymentMode::Card, 30000}},
         -10000,
         "split-mismatch"},
        {"cheque without a number", cheque, {{PaymentMode::Cheque, 50000}}, 0, "cheque-number"},
        {"cheque", chequeWithNumber, {{PaymentMode::Cheque, 50000}}, 0, std::nullopt},
        {"quotation takes no money",
         bill(Pay::Credit, std::nullopt, DocType::Quotation),
         {},
         0,
         std::nullopt},
        {"return pays back in cash",
         bill(Pay::Cash, std::nullopt, DocType::CreditNote),
         {{PaymentMode::Cash, 50000}},
         0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case gets cheque id 77, but only a cheque row carries it.
        const auto rows = paymentsOf(c.state, Paise{50000}, 77);
        std::vector<std::pair<PaymentMode, std::int64_t>> got;
        for (const auto& r : rows) got.emplace_back(r.mode, r.amount.count());
        EXPECT_EQ(got, c.rows) << c.what;
        EXPECT_EQ(unpaidPart(c.state, Paise{50000}), Paise{c.unpaid}) << c.what;
        EXPECT_EQ(validatePayment(c.state, Paise{50000}), c.problem) << c.what;
    }
    EXPECT_EQ(paymentsOf(chequeWithNumber, Paise{50000}, 77)[0].chequeId, 77);
    // A total of 0 gives no rows, even for cash.
    EXPECT_TRUE(paymentsOf(bill(Pay::Cash), Paise{0}).empty()) << "nothing to pay";
}

TEST(Payments, ProblemsComeInOrder) {
    SaleState s = bill(Pay::Cheque);  // walk-in, no cheque number
    s.lines[0].qty = MilliQty{0};
    // A quotation takes no money but still fails on quantity, because lines are checked before the
    // document type.
    s.type = DocType::Quotation;
    EXPECT_EQ(validatePayment(s, Paise{0}), "zero-qty")
        << "quantities are checked on every document";
    s.type = DocType::Sale;
    EXPECT_EQ(validatePayment(s, Paise{0}), "zero-qty");
    s.lines[0].qty = MilliQty{1000};
    // The cheque row covers the whole total here, so the blank number is the only thing wrong.
    EXPECT_EQ(validatePayment(s, Paise{50000}), "cheque-number") << "before the walk-in's payment";
    s.lines.clear();
    // With no lines, "empty" is returned before the quantity and cheque checks.
    EXPECT_EQ(validatePayment(s, Paise{0}), "empty");
}

TEST(Payments, ChangeOnlyWhenMoreWasHandedOver) {
    EXPECT_EQ(changeToGive(Paise{50000}, Paise{43100}), Paise{6900});
    // Handing over exactly the bill gives 0 change rather than nothing.
    EXPECT_EQ(changeToGive(Paise{43100}, Paise{43100}), Paise{0});
    EXPECT_EQ(changeToGive(Paise{40000}, Paise{43100}), std::nullopt);
    // Nothing tendered gives no change, even against a zero total.
    EXPECT_EQ(changeToGive(Paise{0}, Paise{0}), std::nullopt);
    EXPECT_EQ(changeToGive(std::nullopt, Paise{43100}), std::nullopt);
}

}  // namespace
}  // namespace app::sale
