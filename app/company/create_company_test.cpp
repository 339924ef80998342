/*
 * Checks what createCompany writes into a book. This covers the company row and first year, the
 * chart of accounts with its group natures and system-ledger lookup, the seeded units, godown,
 * series, permissions, setup flag and owner, the switches for each shop type, local names,
 * refusals that leave the book empty, and the shop-type catalogue. The NewCompany fixture creates
 * a fresh book before each test, so every test starts from the same rows. The expected dates and
 * timestamps follow the test helper's clock and sample details.
 */
#include "app/company/create_company.h"

#include <gtest/gtest.h>

#include "app/company/chart.h"
#include "app/company/settings.h"
#include "app/company/shop_types.h"
#include "tests/support/company_book.h"

namespace app::company {
namespace {

using tarlo::test::CompanyBook;

class NewCompany : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }
    CompanyBook book;
};

TEST_F(NewCompany, CompanyRowAndFirstYear) {
    const auto c = book.select("SELECT * FROM company")[0];
    EXPECT_EQ(c["name"].toText(), "Sharma General Store");
    // unregistered means the sample details carry no GSTIN, because createCompany picks the scheme
    // from that field alone.
    EXPECT_EQ(c["gst_scheme"].toText(), "unregistered");
    EXPECT_EQ(c["books_begin"].toText(), "2026-12-14");
    EXPECT_EQ(c["created_at"].toText(), "2026-12-14T06:00:00.000Z");
    const auto fy = book.select("SELECT label, start_date, end_date, is_current FROM financial_years");
    ASSERT_EQ(fy.size(), 1u);
    // A start on 2026-12-14 lies after April, so the year is labelled 2026-27 and starts on
    // 2026-04-01.
    EXPECT_EQ(fy[0]["label"].toText(), "2026-27");
    EXPECT_EQ(fy[0]["start_date"].toText(), "2026-04-01");
    EXPECT_EQ(fy[0]["is_current"].toInt(), 1);
}

TEST_F(NewCompany, ChartOfAccounts) {
    // These counts fix the size of the default chart: 28 groups, 15 of them top-level, and 30
    // system ledgers.
    EXPECT_EQ(book.count("SELECT count(*) FROM ledger_groups"), 28);
    EXPECT_EQ(book.count("SELECT count(*) FROM ledger_groups WHERE parent_id IS NULL"), 15);
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers WHERE is_system = 1"), 30);
    // Every default ledger sits in its group, whose nature comes from its primary ancestor.
    struct Case {
        const char* ledger;
        const char* group;
        const char* nature;
        const char* gstKind;
    };
    // gstKind is expected as kind/direction, or as empty for a ledger with neither. In SQL,
    // concatenating with NULL gives NULL, and coalesce turns that into an empty string.
    const Case cases[] = {
        {"cash", "cash_in_hand", "asset", ""},
        {"profit_loss", "reserves_surplus", "liability", ""},
        {"sales", "sales_accounts", "income", ""},
        {"output_igst", "duties_taxes", "liability", "igst/output"},
        {"input_cess", "duties_taxes", "liability", "cess/input"},
        {"freight_in", "direct_expenses", "expense", ""},
        {"interest_income", "indirect_incomes", "income", ""},
    };
    book.session([&](db::Session& s) {
        for (const auto& c : cases) {
            const auto r = s.select(R"(
                SELECT g.code AS grp, l.group_id, coalesce(l.gst_kind || '/' || l.gst_direction, '') AS gst,
                       l.name_local
                FROM ledgers l JOIN ledger_groups g ON g.id = l.group_id WHERE l.code = ?)",
                                    {c.ledger})[0];
            EXPECT_EQ(r["grp"].toText(), c.group) << c.ledger;
            EXPECT_EQ(groupNature(s, r["group_id"].toInt()), c.nature) << c.ledger;
            EXPECT_EQ(r["gst"].toText(), c.gstKind) << c.ledger;
        }
        EXPECT_EQ(s.select("SELECT name_local FROM ledgers WHERE code = 'cash'")[0]["name_local"].toText(),
                  "रोकड़ (गल्ला)");
        const auto capital = groupIdByCode(s, "capital");
        const auto sub = groupSubtree(s, capital);
        EXPECT_EQ(sub.size(), 2u);  // capital and reserves_surplus
        EXPECT_EQ(systemLedgers(s).size(), 17u);
    });
    // The ledger code must be unique, so a second 'cash' row is rejected with db::DbError.
    EXPECT_THROW(book.exec("INSERT INTO ledgers (code, name, group_id, created_at) VALUES ('cash', 'x', 1, 'now')"),
                 db::DbError);
}

TEST_F(NewCompany, SystemLedgerLookupNamesTheMissingOne) {
    // Clearing round_off's code makes the whole systemLedgers lookup fail, and the message names
    // the missing entry as roundOff.
    book.exec("UPDATE ledgers SET code = NULL WHERE code = 'round_off'");
    try {
        book.session([](db::Session& s) { return systemLedgers(s); });
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "system ledger missing: roundOff");
    }
}

TEST_F(NewCompany, SubtreeWalkSurvivesAParentLoop) {
    // Data damaged by hand: capital ↔ reserves_surplus point at each other.
    book.exec("UPDATE ledger_groups SET parent_id = (SELECT id FROM ledger_groups WHERE code = 'reserves_surplus') WHERE code = 'capital'");
    book.session([](db::Session& s) {
        EXPECT_EQ(groupSubtree(s, groupIdByCode(s, "capital")).size(), 2u);
        EXPECT_NO_THROW(groupNature(s, groupIdByCode(s, "capital")));
    });
}

TEST_F(NewCompany, UnitsGodownSeriesSettingsRightsAndOwner) {
    const auto units = book.select("SELECT id, code, decimals, uqc FROM units ORDER BY id");
    ASSERT_EQ(units.size(), 13u);
    EXPECT_EQ(units[0]["code"].toText(), "pcs");
    // Rows come back in kUnits order by id, so units[1] is kg with 3 decimals and units[12] is
    // quintal.
    EXPECT_EQ(units[1]["decimals"].toInt(), 3);
    EXPECT_EQ(units[12]["uqc"].toText(), "QTL");
    const auto godown = book.select("SELECT id, name, name_local, is_default FROM godowns");
    ASSERT_EQ(godown.size(), 1u);
    // Matches the Hindi name that createCompany falls back to when the lookup gives no usable
    // name.
    EXPECT_EQ(godown[0]["name_local"].toText(), "दुकान");
    // One series per entry in voucherTypes, which lists 14 types, each starting at 1 as the
    // default.
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_series WHERE next_seq = 1 AND is_default = 1"), 14);
    EXPECT_EQ(book.select("SELECT prefix FROM voucher_series WHERE voucher_type = 'receipt'")[0]["prefix"].toText(),
              "R-");
    EXPECT_EQ(book.count("SELECT count(*) FROM role_permissions WHERE role = 'owner'"), 18);
    EXPECT_EQ(book.count("SELECT count(*) FROM role_permissions WHERE role = 'staff'"), 5);
    EXPECT_EQ(book.select("SELECT value FROM settings WHERE key = 'setup.done'")[0]["value"].toText(), "true");
    const auto owner = book.select("SELECT name, role, can_switch_detailed, length(pin_hash) AS n FROM users");
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(owner[0]["role"].toText(), "owner");
    // The stored pin_hash is 64 characters long, so the four-digit PIN is not kept as typed.
    EXPECT_EQ(owner[0]["n"].toInt(), 64);
}

// There is one sample type per group, and its extras equal that group's list in groupSwitches. An
// empty type gets the six base switches only. In every case all 22 switches have a row, whether on
// or off.
TEST(NewCompanySwitches, BaseSetPlusTheShopTypeGroup) {
    const std::set<std::string> base = {"billing_counter", "sales_returns", "cheques",
                                        "expenses", "export_tally", "stock_count"};
    struct Case {
        const char* shopType;
        std::set<std::string> extra;
    };
    const Case cases[] = {
        {"", {}},
        {"kirana", {"customer_rate_lists", "offers"}},
        {"restaurant", {"orders_by_stage"}},
        {"hardware", {"deliveries", "commission", "customer_rate_lists", "godown_transfer"}},
        {"cloth", {"offers"}},
        {"mobile", {"warranty_claims", "service_reminders"}},
        {"garage", {"service_reminders", "deliveries"}},
        {"salon", {"todo_reminders", "repeat_bills"}},
        {"pet_shop", {"customer_rate_lists"}},
        {"furniture", {"deliveries"}},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh book, because switches are seeded only once, when the book is
        // created.
        CompanyBook book;
        auto d = CompanyBook::sampleDetails();
        d.shopType = c.shopType;
        book.create(d);
        std::set<std::string> expected = base;
        expected.insert(c.extra.begin(), c.extra.end());
        std::set<std::string> on;
        for (const auto& [key, enabled] : book.session([](db::Session& s) { return readSwitches(s); }))
            if (enabled) on.insert(key);
        EXPECT_EQ(on, expected) << c.shopType;
        EXPECT_EQ(book.count("SELECT count(*) FROM feature_switches"), 22) << c.shopType;
    }
}

TEST(NewCompanyNames, LocalNamesComeFromTheShopsLanguage) {
    const text::Texts texts;
    struct Case {
        text::Language language;
        const char* cash;
    };
    // Each case's code is parsed with languageFromCode to pick the texts the rows must match. For
    // Hinglish the expected texts are the Hindi ones.
    const Case cases[] = {{text::Language::Ta, "ta"}, {text::Language::Hinglish, "hi"}};
    for (const auto& c : cases) {
        CompanyBook book;
        auto d = CompanyBook::sampleDetails();
        d.localName = localNames(texts, c.language);
        book.create(d);
        const auto language = *text::languageFromCode(c.cash);
        EXPECT_EQ(book.select("SELECT name_local FROM ledgers WHERE code = 'cash'")[0]["name_local"].toText(),
                  texts.text(language, "names", "l_cash"));
        // ledger_groups keeps its local name in name_hi, which in the Tamil case holds Tamil text.
        EXPECT_EQ(book.select("SELECT name_hi FROM ledger_groups WHERE code = 'capital'")[0]["name_hi"].toText(),
                  texts.text(language, "names", "g_capital"));
        EXPECT_EQ(book.select("SELECT name_local FROM godowns")[0]["name_local"].toText(),
                  texts.text(language, "names", "godown_shop"));
    }
}

TEST(NewCompanyFailure, LeavesTheBookEmpty) {
    CompanyBook book;
    // A refusal is an AppError whose key names the reason. An empty string means create succeeded.
    const auto refusal = [&](const CompanyDetails& d) -> std::string {
        try {
            book.create(d);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    auto d = CompanyBook::sampleDetails();
    // A two-digit PIN passes every earlier step and is refused only when the owner is created,
    // which is the last write. The empty tables at the end therefore show the whole transaction
    // was rolled back.
    d.ownerPin = "12";
    EXPECT_EQ(refusal(d), "pinNotFourDigits");
    d = CompanyBook::sampleDetails();
    // checkBookDate refuses both dates before any write: 30 February as not a real day, and year
    // 9999 as out of range.
    d.booksBegin = "2025-02-30";
    EXPECT_EQ(refusal(d), "dateNotReal");
    d.booksBegin = "9999-04-01";
    EXPECT_EQ(refusal(d), "dateOutOfRange");
    // A NUL in the name made restoring the shop's own backup fail as "another shop".
    d = CompanyBook::sampleDetails();
    // The explicit length 13 keeps the embedded NUL. Constructing from the C string alone would
    // stop at that NUL.
    d.name = std::string("Sharma\0 Store", 13);
    EXPECT_EQ(refusal(d), "textNotReadable");
    EXPECT_EQ(book.count("SELECT count(*) FROM company"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM financial_years"), 0);
}

TEST(ShopTypes, FiftySixTypesInNineGroups) {
    EXPECT_EQ(shopTypes().size(), 56u);
    ASSERT_NE(shopType("cement"), nullptr);
    // BasisPoints{2800} is a 28% rate.
    EXPECT_EQ(shopType("cement")->gstRate, BasisPoints{2800});
    EXPECT_EQ(groupCode(shopType("jewellery")->group), "fashion");
    EXPECT_EQ(shopType("nope"), nullptr);
}

}  // namespace
}  // namespace app::company
