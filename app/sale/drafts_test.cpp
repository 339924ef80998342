/*
 * Tests drafts and held bills against a created company book whose clock the fixture advances
 * between writes. Each test drives the public functions end to end, then checks the rows directly
 * or through readDraft, listDrafts, readHeldBills and heldPosition. Malformed rows are inserted
 * with raw SQL to check how they read back.
 */
#include "app/sale/drafts.h"

#include <gtest/gtest.h>

#include <set>

#include "app/sale/held_bills.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

// Each line is priced at the whole total, and p.total is set to it however many lines there are.
// With 0 lines and no name, holdBill refuses the bill as empty; the fixed date keeps two calls
// equal.
SalePayload billFor(const std::string& who, int lines, std::int64_t total = 10000) {
    SalePayload p;
    p.state.date = "2026-12-14";
    p.state.walkInName = who;
    for (int i = 0; i < lines; ++i) {
        SaleLine l;
        l.key = "l" + std::to_string(i);
        l.itemId = i + 1;
        l.name = "Sugar";
        l.qty = MilliQty{1000};
        l.rate = Paise{total};
        p.state.lines.push_back(l);
    }
    p.total = Paise{total};
    p.partyLabel = partyLabelOf(p.state);
    return p;
}

class Drafts : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }

    // Advancing one second after each write gives every draft a distinct updated_at, so the order
    // depends on time and not on the rowid tie-break.
    void write(const std::string& key, const SalePayload& p) {
        book.tx([&](db::Tx& tx) { writeDraft(tx, saleDraftRecord(key, p), book.clock); });
        book.clock.advance(std::chrono::seconds(1));
    }
    int hold(const std::string& key, const SalePayload& p, std::string_view screen = "sale.bill") {
        return book.tx([&](db::Tx& tx) { return holdBill(tx, key, p, screen, book.clock); });
    }
    // Gives the AppError key, or "" when f returns normally; other exceptions still propagate.
    std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }

    tarlo::test::CompanyBook book;
};

TEST_F(Drafts, WriteReadListDelete) {
    write("sale:a", billFor("Asha", 1));
    book.tx([&](db::Tx& tx) {
        writeDraft(tx, {.key = "purchase:b", .kind = "purchase.bill", .payload = {{"lines", 1}}},
                   book.clock);
    });
    // writeDraft called directly does not advance the clock, so this keeps the rewrite below
    // strictly newer.
    book.clock.advance(std::chrono::seconds(1));
    write("sale:a", billFor("Asha", 2));  // rewritten: now the newest

    const auto a = book.session([](db::Session& s) { return readDraft(s, "sale:a"); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, "sale.bill");
    EXPECT_EQ(a->label, "Asha");
    EXPECT_EQ(parseStoredRoute(a->route), billRoute("sale:a"));
    EXPECT_EQ(salePayloadFromJson(a->payload), billFor("Asha", 2));

    auto keys = [&](std::optional<std::string_view> kind) {
        std::vector<std::string> out;
        for (const auto& d : book.session([&](db::Session& s) { return listDrafts(s, kind); }))
            out.push_back(d.key);
        return out;
    };
    // sale:a comes first because its rewrite moved its updated_at past purchase:b.
    EXPECT_EQ(keys(std::nullopt), (std::vector<std::string>{"sale:a", "purchase:b"}));
    EXPECT_EQ(keys(kSaleDraftKind), (std::vector<std::string>{"sale:a"}));

    book.session([](db::Session& s) { deleteDraft(s, "sale:a"); });
    EXPECT_FALSE(book.session([](db::Session& s) { return readDraft(s, "sale:a"); }));
}

// A draft is read back from disk after a crash, an old version or a hand
// edit: reading it must never take the bill screen down.
TEST_F(Drafts, MalformedStoredDraftReadsAsNothing) {
    // Bypasses writeDraft. The first row has cut-off JSON in both route and payload, and the
    // second has valid JSON arrays, so both ways a stored value can fail to read are covered.
    book.exec(R"(
        INSERT INTO drafts (key, kind, route, payload, updated_at) VALUES
          ('sale:broken', 'sale.bill', '{"route":', '{"state": {"lines": 7}', '2026-12-14T09:00:00.000Z'),
          ('sale:list', 'sale.bill', '[1]', '[1, 2]', '2026-12-14T09:00:01.000Z'))");
    const auto drafts = book.session([](db::Session& s) { return listDrafts(s, kSaleDraftKind); });
    ASSERT_EQ(drafts.size(), 2u);
    for (const auto& d : drafts) {
        EXPECT_TRUE(d.payload.is_object()) << d.key;
        EXPECT_TRUE(isEmpty(salePayloadFromJson(d.payload).state)) << d.key;
        EXPECT_FALSE(parseStoredRoute(d.route)) << d.key;
    }
    // Both payloads read as empty states, so nothing is worth resuming.
    EXPECT_FALSE(book.session([](db::Session& s) { return findBillToResume(s); }));
}

TEST(StoredRoute, ParsesOnlyARouteWithObjectParams) {
    const std::pair<std::string, std::optional<StoredRoute>> cases[] = {
        {R"({"route":"sale.counter","params":{"draftKey":"sale:x"}})",
         StoredRoute{"sale.counter", {{"draftKey", "sale:x"}}}},
        {R"({"route":"sale.bill"})", StoredRoute{"sale.bill", nlohmann::json::object()}},
        {"", std::nullopt},
        {"sale.bill", std::nullopt},
        {R"({"params":{}})", std::nullopt},
        {R"({"route":""})", std::nullopt},
        {R"({"route":7})", std::nullopt},
        {R"({"route":"sale.bill","params":[1]})", std::nullopt},
        {R"(["sale.bill"])", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseStoredRoute(text), want) << text;
}

TEST(DraftKeys, NewKeysAreDistinctWithinOneMillisecond) {
    // The fixed clock puts all 50 keys in one millisecond, so they can differ only in the random
    // part; requiring over 45 distinct keys tolerates a few chance collisions.
    FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14});
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const auto key = newSaleDraftKey(clock);
        EXPECT_TRUE(key.starts_with("sale:")) << key;
        // Position 5 is just past "sale:", so everything after the prefix must be base 36. That
        // excludes a colon, which is why no new key can start with "sale:edit:".
        EXPECT_EQ(key.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 5),
                  std::string::npos)
            << key;
        EXPECT_FALSE(isEditDraftKey(key));
        keys.insert(key);
    }
    EXPECT_GT(keys.size(), 45u);
    EXPECT_EQ(editDraftKey(42), "sale:edit:42");
    EXPECT_TRUE(isEditDraftKey(editDraftKey(42)));
}

// Each other draft is excluded by one rule. sale:older is older, sale:empty is empty, the edit key
// is a change of voucher 9, sale:held is held, and purchase:1 is another kind despite its later
// date.
TEST_F(Drafts, ResumeOffersNewestUnheldUnfinishedBill) {
    write("sale:older", billFor("Older", 1));
    write("sale:wanted", billFor("Wanted", 2));
    write("sale:empty", billFor("", 0));
    write(editDraftKey(9), billFor("Changing", 1));
    write("sale:held", billFor("Held", 1));
    hold("sale:held", billFor("Held", 1));
    book.exec(R"(
        INSERT INTO drafts (key, kind, route, payload, updated_at)
        VALUES ('purchase:1', 'purchase.bill', NULL, '{}', '2030-01-01T00:00:00.000Z'))");

    const auto found = book.session([](db::Session& s) { return findBillToResume(s); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, "sale:wanted");
    EXPECT_EQ(found->payload.state.lines.size(), 2u);
}

TEST_F(Drafts, HoldsFiveAndKeepsEachBillsPlace) {
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(hold("sale:" + std::to_string(i), billFor("C" + std::to_string(i), 1)), i);

    // The capacity check comes before any write, so the sixth draft is never created.
    EXPECT_EQ(errorOf([&] { hold("sale:6", billFor("C6", 1)); }), "heldBillsFull");
    EXPECT_FALSE(book.session([](db::Session& s) { return readDraft(s, "sale:6"); }))
        << "a refused hold writes nothing";
    // The emptiness check runs even for a key that is already held.
    EXPECT_EQ(errorOf([&] { hold("sale:3", billFor("", 0)); }), "holdEmpty");

    // Held again from the counter with more on it: same place, new figures.
    EXPECT_EQ(hold("sale:2", billFor("Gupta", 3, 45000), "sale.counter"), 2);
    const auto held = book.session([](db::Session& s) { return readHeldBills(s); });
    ASSERT_EQ(held.size(), 5u);
    EXPECT_EQ(held[1].partyName, "Gupta");
    EXPECT_EQ(held[1].total, 45000);
    // The held row records the counter screen, while the draft itself still routes to the bill
    // screen.
    EXPECT_EQ(heldBillRoute(held[1]), billRoute("sale:2", "sale.counter"));

    // Typing on a held bill keeps its footer figures current.
    write("sale:4", billFor("Verma", 1, 777));
    // Index 3 is place 4, because readHeldBills orders by id.
    EXPECT_EQ(book.session([](db::Session& s) { return readHeldBills(s); })[3].total, 777);

    book.session([](db::Session& s) { deleteHeldBill(s, "sale:1"); });
    // A place is a count of ids up to the bill's own, so removing place 1 moves sale:2 from 2 to
    // 1, and a new hold then fills place 5.
    EXPECT_EQ(book.session([](db::Session& s) { return heldPosition(s, "sale:2"); }), 1);
    EXPECT_EQ(hold("sale:6", billFor("C6", 1)), 5);
}

TEST_F(Drafts, HeldBillWithUnreadableRouteOpensTheBillScreen) {
    const HeldBill held{.id = 1, .draftKey = "sale:x", .route = "{oops"};
    EXPECT_EQ(heldBillRoute(held), billRoute("sale:x"));
}

TEST_F(Drafts, StartNewDiscardsDraftAndHeldRowAndUndoPutsThemBack) {
    hold("sale:1", billFor("First", 1));
    hold("sale:2", billFor("Second", 2));
    hold("sale:3", billFor("Third", 1));
    // The whole row, updated_at included, is kept to compare after the undo.
    const auto before = book.select("SELECT * FROM drafts WHERE key = 'sale:2'");

    const auto discarded = book.tx([](db::Tx& tx) { return discardDraft(tx, "sale:2"); });
    ASSERT_TRUE(discarded);
    EXPECT_EQ(book.count("SELECT count(*) FROM drafts WHERE key = 'sale:2'"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM held_bills WHERE draft_key = 'sale:2'"), 0);

    book.tx([&](db::Tx& tx) { undoDiscard(tx, *discarded); });
    EXPECT_EQ(book.select("SELECT * FROM drafts WHERE key = 'sale:2'"), before);
    // Id 2 was still free, so the restored held bill is back at place 2, between the other two.
    EXPECT_EQ(book.session([](db::Session& s) { return heldPosition(s, "sale:2"); }), 2);
    EXPECT_FALSE(book.tx([](db::Tx& tx) { return discardDraft(tx, "sale:none"); }));
}

}  // namespace
}  // namespace app::sale
