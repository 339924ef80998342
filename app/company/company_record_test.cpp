/*
 * Tests how the GST scheme follows a change of GSTIN, and, on a freshly created book, an identity
 * edit, the matching of custom field names and the order of branches.
 */
#include "app/company/company_record.h"

#include <gtest/gtest.h>

#include "tests/support/company_book.h"

namespace app::company {
namespace {

// Each case is the current scheme, the new GSTIN and the expected scheme. An emptied GSTIN drops
// composition to unregistered, an unregistered shop that gains a GSTIN becomes regular, and
// composition or regular is kept when a GSTIN is given.
TEST(GstScheme, FollowsTheGstin) {
    struct Case {
        const char* scheme;
        const char* newGstin;
        const char* result;
    };
    const Case cases[] = {
        {"composition", "", "unregistered"},
        {"unregistered", "27AAPFA1234C1ZV", "regular"},
        {"composition", "29AAPFA1234C1ZR", "composition"},
        {"regular", "27AAPFA1234C1ZV", "regular"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextGstScheme(c.scheme, c.newGstin), c.result)
            << c.scheme << " " << c.newGstin;
}

TEST(CompanyRecord, IdentityEditAndExtraFields) {
    tarlo::test::CompanyBook book;
    book.create();
    book.tx([&](db::Tx& tx) {
        // The new book starts unregistered, so giving it a GSTIN here is what should make the
        // gst_scheme read below come back as regular.
        updateCompanyIdentity(tx, {"Sharma Stores", "शर्मा स्टोर्स", "27AAPFA1234C1ZV", "27", ""}, book.clock);
    });
    book.session([&](db::Session& s) {
        const Company c = readCompany(s);
        EXPECT_EQ(c.name, "Sharma Stores");
        EXPECT_EQ(c.gstScheme, "regular");

        // The test expects names to match case-insensitively within one entity. The upper-case add
        // returns the first id, and so does a third add after deleted_at is set on that row,
        // instead of a new row being made.
        const auto id = addCustomField(s, FieldEntity::Bill, "Design number", FieldKind::Text,
                                       FromShopType::Yes, book.clock);
        EXPECT_EQ(addCustomField(s, FieldEntity::Bill, "DESIGN NUMBER", FieldKind::Text,
                                 FromShopType::No, book.clock),
                  id);
        s.execute("UPDATE custom_fields SET deleted_at = 'x' WHERE id = ?", {id});
        EXPECT_EQ(addCustomField(s, FieldEntity::Bill, "design number", FieldKind::Text,
                                 FromShopType::No, book.clock),
                  id);
        // The same name under FieldEntity::Item is a separate field, so the Bill list still holds
        // exactly one.
        addCustomField(s, FieldEntity::Item, "Design number", FieldKind::Text, FromShopType::No, book.clock);
        EXPECT_EQ(customFields(s, FieldEntity::Bill).size(), 1u);

        addBranch(s, "Main road", book.clock);
        addBranch(s, "Bazaar", book.clock);
        const auto list = branches(s);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, "Main road");  // the default (first) one leads
        EXPECT_TRUE(list[0].isDefault);
    });
}

}  // namespace
}  // namespace app::company
