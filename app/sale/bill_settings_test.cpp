/*
 * Checks the bill screen's loaders against a fresh company book: defaults before anything is
 * stored, stored values and wrong kinds, the shop's details and UPI image, and which custom bill
 * fields load and in what order. The two lambdas open a new session on each call, so every read
 * sees the writes made before it.
 */
#include "app/sale/bill_settings.h"

#include <gtest/gtest.h>

#include "app/company/settings.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

TEST(BillSettingsLoad, DefaultsStoredValuesAndShopDetails) {
    tarlo::test::CompanyBook book;
    book.create();
    const auto settings = [&] {
        return book.session([&](db::Session& s) { return loadBillSettings(s); });
    };
    const auto shop = [&] {
        return book.session([&](db::Session& s) { return loadShopInfo(s); });
    };

    const BillSettings fresh = settings();
    EXPECT_TRUE(fresh.roundOff);
    EXPECT_TRUE(fresh.priceInclusive);
    EXPECT_EQ(fresh.walkInName, "Walk-in");
    EXPECT_TRUE(fresh.allowNegativeStock);
    EXPECT_EQ(fresh.paper, "80mm");
    EXPECT_FALSE(fresh.switches.empty());

    book.session([&](db::Session& s) {
        company::writeSetting(s, "billing.round_off", false, book.clock);
        // A string is stored under a boolean key, so the load must fall back to true.
        company::writeSetting(s, "billing.allow_negative_stock", "no", book.clock);  // wrong kind
        company::writeSetting(s, "print.paper", "a5", book.clock);
        company::writeSetting(s, "billing.walkin_name", "Cash customer", book.clock);
    });
    const BillSettings stored = settings();
    EXPECT_FALSE(stored.roundOff);
    EXPECT_TRUE(stored.allowNegativeStock);
    EXPECT_EQ(stored.paper, "a5");
    EXPECT_EQ(stored.walkInName, "Cash customer");
    // a3 is not a known size, so it reads back as 80mm.
    book.session(
        [&](db::Session& s) { company::writeSetting(s, "print.paper", "a3", book.clock); });
    EXPECT_EQ(settings().paper, "80mm");

    EXPECT_EQ(shop().name, "Sharma General Store");
    EXPECT_EQ(shop().stateCode, "27");
    book.exec("UPDATE company SET upi_qr = 'https://example.invalid/qr.png'");
    EXPECT_EQ(shop().upiQr, "") << "only a picture held in the book";
    book.exec("UPDATE company SET upi_qr = 'data:image/png;base64,AAAA'");
    EXPECT_EQ(shop().upiQr, "data:image/png;base64,AAAA");
    book.session([&](db::Session& s) {
        company::writeSetting(s, "upi_qr_image", "data:image/png;base64,BBBB", book.clock);
    });
    EXPECT_EQ(shop().upiQr, "data:image/png;base64,BBBB");

    // Clears the seeded fields so only the four rows below count.
    book.exec("DELETE FROM custom_fields");  // the shop type's own
    // Only the two live bill rows load: "Due on" with sort 1 comes before "Site" with sort 2.
    // "Old" is deleted and "Colour" belongs to items, and the list kind of "Site" reads as text.
    book.exec(R"(
        INSERT INTO custom_fields (entity, label, kind, print_on_bill, sort, deleted_at, created_at)
        VALUES ('bill', 'Site', 'list', 1, 2, NULL, 'x'),
               ('bill', 'Due on', 'date', 0, 1, NULL, 'x'),
               ('bill', 'Old', 'number', 1, 0, 'x', 'x'),
               ('item', 'Colour', 'text', 1, 0, NULL, 'x'))");
    const auto fields = book.session([&](db::Session& s) { return loadCustomBillFields(s); });
    ASSERT_EQ(fields.size(), 2U);
    EXPECT_EQ(fields[0].label, "Due on");
    EXPECT_EQ(fields[0].kind, CustomFieldKind::Date);
    EXPECT_FALSE(fields[0].printOnBill);
    EXPECT_EQ(fields[1].kind, CustomFieldKind::Text);
}

}  // namespace
}  // namespace app::sale
