/*
 * Checks the bill rules on hand-built lines: stock checks across document types and batches, when
 * added lines merge, how new lines and re-rating pick their rates, and when the credit limit
 * counts as crossed. The two helpers build lines whose rate equals their base rate, so every line
 * starts as not changed by hand.
 */
#include "app/sale/bill_rules.h"

#include <gtest/gtest.h>

namespace app::sale {
namespace {

// Stock is in milliunits, and the sale rate is 4000 paise unless one is given.
BillingItem item(std::int64_t id, std::int64_t stock, std::int64_t saleRate = 4000) {
    BillingItem b;
    b.id = id;
    b.name = "Item " + std::to_string(id);
    b.unit = "pcs";
    b.saleRate = Paise{saleRate};
    b.stock = MilliQty{stock};
    return b;
}

// Rate and base rate are set equal, and a batch id is attached only when one is given.
SaleLine lineOf(std::int64_t itemId, std::int64_t qty, std::int64_t rate = 4000,
                std::optional<std::int64_t> batch = std::nullopt) {
    SaleLine l;
    l.itemId = itemId;
    l.qty = MilliQty{qty};
    l.rate = l.baseRate = Paise{rate};
    l.batchId = batch;
    return l;
}

TEST(BillRules, StockCheckCountsWhatIsAlreadyOnTheBill) {
    SaleState s;
    // Item 1 is on the bill three times: 3000, 1000 and 1500, the last of these in batch 7, making
    // 5500 in all. Item 2's line never counts for items 1 or 3.
    s.lines = {lineOf(1, 3000), lineOf(2, 9000), lineOf(1, 1000, 4500)};
    // Batch 7 holds 2000, and its line on the bill already takes 1500, so 500 is left.
    const stock::SaleBatch batch{7, "B7", "2027-01-01", std::nullopt, MilliQty{2000}};
    s.lines.push_back(lineOf(1, 1500, 4000, 7));

    struct Case {
        const char* what;
        DocType type;
        BillingItem item;
        std::int64_t qty;
        const stock::SaleBatch* batch;
        StockProblem problem;
        std::int64_t left;
    };
    BillingItem service = item(1, 0);
    service.isService = true;
    // Each case gives the expected problem and left. The early returns leave left at 0, while
    // "below zero" shows that left can go negative.
    const Case cases[] = {
        {"enough beside the lines", DocType::Sale, item(1, 10000), 4500, nullptr,
         StockProblem::None, 4500},
        {"more than is left", DocType::Sale, item(1, 10000), 4501, nullptr, StockProblem::Short,
         4500},
        {"all of it on the bill", DocType::Sale, item(1, 5500), 1, nullptr, StockProblem::Zero, 0},
        {"nothing on the shelf", DocType::DeliveryChallan, item(3, 0), 1000, nullptr,
         StockProblem::Zero, 0},
        {"below zero", DocType::Sale, item(3, -2000), 1000, nullptr, StockProblem::Zero, -2000},
        {"the batch's own stock", DocType::Sale, item(1, 99000), 1000, &batch, StockProblem::Short,
         500},
        {"quotations take no stock", DocType::Quotation, item(3, 0), 1000, nullptr,
         StockProblem::None, 0},
        {"returns bring stock in", DocType::CreditNote, item(3, 0), 1000, nullptr,
         StockProblem::None, 0},
        {"services have none", DocType::Sale, service, 1000, nullptr, StockProblem::None, 0},
    };
    for (const auto& c : cases) {
        s.type = c.type;
        const StockCheck check = checkStock(s, c.item, MilliQty{c.qty}, c.batch);
        EXPECT_EQ(check.problem, c.problem) << c.what;
        EXPECT_EQ(check.left, MilliQty{c.left}) << c.what;
    }
}

TEST(BillRules, LinesMergeOnlyWhenNothingTellsThemApart) {
    std::vector<SaleLine> lines;
    EXPECT_FALSE(addLine(lines, lineOf(1, 2000)).merged);
    const AddedAt again = addLine(lines, lineOf(1, 2000));
    EXPECT_TRUE(again.merged);
    EXPECT_EQ(again.position, 0U);
    EXPECT_EQ(lines[0].qty, MilliQty{4000});

    EXPECT_FALSE(addLine(lines, lineOf(1, 1000, 4500)).merged) << "another rate";
    EXPECT_FALSE(addLine(lines, lineOf(1, 1000, 4000, 7)).merged) << "another batch";
    EXPECT_EQ(addLine(lines, lineOf(1, 1000, 4000, 7)).position, 2U) << "the same batch";
    EXPECT_FALSE(addLine(lines, lineOf(2, 1000)).merged) << "another item";

    SaleLine withSerial = lineOf(1, 1000);
    withSerial.serials = {"IMEI1"};
    EXPECT_FALSE(addLine(lines, withSerial).merged);
    // Item 9 arrives without serials and is appended. Giving that appended line a serial
    // afterwards stops the next item-9 line from merging into it.
    EXPECT_FALSE(addLine(lines, lineOf(9, 1000)).merged);
    lines.back().serials = {"IMEI2"};
    EXPECT_FALSE(addLine(lines, lineOf(9, 1000)).merged) << "an old line with serials";

    // This line is pushed directly, so a return line sits in the list for the next addLine to pass
    // over.
    lines.push_back(lineOf(5, 1000));
    lines.back().returnOfLine = 40;
    EXPECT_FALSE(addLine(lines, lineOf(5, 1000)).merged) << "a returned line";

    SaleLine text = lineOf(1, 1000);
    // Clearing the item id makes a text line, which addLine always appends.
    text.itemId.reset();
    EXPECT_FALSE(addLine(lines, text).merged);
    EXPECT_FALSE(addLine(lines, text).merged) << "text lines have no item to match";
}

TEST(BillRules, ANewLineTakesTheListRateElseTheItemRate) {
    const std::map<std::int64_t, Paise> list{{1, Paise{3800}}};
    const stock::SaleBatch batch{7, "B7", "2027-01-01", std::nullopt, MilliQty{2000}};
    // Item 1 is in the list at 3800, so that wins over its 4000 sale rate. Item 2 is not in the
    // list, so it takes its own 990.
    const SaleLine listed = lineFromItem(item(1, 0), MilliQty{1000}, list, "k1", &batch, {"S1"});
    EXPECT_EQ(listed.rate, Paise{3800});
    EXPECT_FALSE(listed.rateChangedByHand());
    EXPECT_EQ(listed.batchNo, "B7");
    EXPECT_EQ(listed.serials, std::vector<std::string>{"S1"});
    EXPECT_EQ(lineFromItem(item(2, 0, 990), MilliQty{1000}, list, "k2").rate, Paise{990});

    // 1000 in base 36 is "rs", hence the prefix "lrs". The counter alone makes keys from the same
    // millisecond differ.
    EXPECT_NE(newLineKey(1000), newLineKey(1000));
    EXPECT_TRUE(newLineKey(1000).starts_with("lrs"));
}

TEST(BillRules, ReRatingLeavesHandChangedLinesAlone) {
    const std::vector<BillingItem> items{item(1, 0, 4000), item(2, 0, 2000)};
    std::vector<SaleLine> lines{lineOf(1, 1000, 4000), lineOf(2, 1000, 2000), lineOf(1, 1000, 4000),
                                lineOf(3, 1000, 700)};
    // Only the rate moves, so the line reads as changed by hand and re-rating skips it. The rate
    // stays 4200 and the base rate stays 4000.
    lines[2].rate = Paise{4200};  // typed by the cashier
    const std::map<std::int64_t, Paise> hotel{{1, Paise{3500}}};

    auto edited = lines;
    reRate(edited, hotel, items, Mode::Edit);
    EXPECT_EQ(edited, lines) << "a change keeps its rates";

    reRate(lines, hotel, items, Mode::New);
    EXPECT_EQ(lines[0].rate, Paise{3500});
    EXPECT_EQ(lines[0].baseRate, Paise{3500});
    EXPECT_EQ(lines[1].rate, Paise{2000}) << "not in the list: the item's rate";
    EXPECT_EQ(lines[2].rate, Paise{4200});
    EXPECT_EQ(lines[2].baseRate, Paise{4000});
    EXPECT_EQ(lines[3].rate, Paise{700}) << "an item gone from the list keeps its rate";

    // With an empty list, item 1 falls back to its 4000 sale rate.
    reRate(lines, {}, items, Mode::Repeat);
    EXPECT_EQ(lines[0].rate, Paise{4000}) << "back to the item rate without a list";
}

TEST(BillRules, CreditLimitIsCrossedOnlyAboveIt) {
    const std::optional<Paise> limit = Paise{500000};
    const auto at = creditLimit(DocType::Sale, limit, Paise{300000}, Paise{200000});
    ASSERT_TRUE(at);
    EXPECT_FALSE(at->crossed) << "reaching the limit is allowed";
    EXPECT_EQ(at->after, Paise{500000});

    const auto over = creditLimit(DocType::Sale, limit, Paise{300000}, Paise{200100});
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->crossed);
    EXPECT_EQ(over->over, Paise{100});

    const auto paidBill = creditLimit(DocType::Sale, limit, Paise{300000}, Paise{-5000});
    ASSERT_TRUE(paidBill);
    EXPECT_EQ(paidBill->after, Paise{300000}) << "an overpaid part does not lower the balance";

    // A balance of -100 with nothing unpaid leaves after below 0, so no box shows.
    EXPECT_FALSE(creditLimit(DocType::Sale, limit, Paise{-100}, Paise{0})) << "nothing due";
    EXPECT_FALSE(creditLimit(DocType::Sale, Paise{0}, Paise{300000}, Paise{1})) << "no limit set";
    EXPECT_FALSE(creditLimit(DocType::Sale, std::nullopt, Paise{300000}, Paise{1}));
    EXPECT_FALSE(creditLimit(DocType::Quotation, limit, Paise{900000}, Paise{1}));
}

}  // namespace
}  // namespace app::sale
