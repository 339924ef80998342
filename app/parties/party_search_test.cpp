#include "app/parties/party_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/company_book.h"

namespace app::parties {
namespace {

class PartySearchTest : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }

    std::int64_t add(const std::string& name, PartyKind kind, const std::string& nameLocal = "",
                     const std::string& phone = "") {
        PartyForm f = newPartyForm(kind);
        f.name = name;
        f.nameLocal = nameLocal;
        f.phone = phone;
        return book.tx([&](db::Tx& tx) { return saveParty(tx, f, std::nullopt, 1, book.clock).partyId; });
    }
    std::vector<std::string> names(std::optional<PartyKind> kind) {
        std::vector<std::string> out;
        for (const auto& r : book.session([&](db::Session& s) { return listPartyRows(s, kind); }))
            out.push_back(r.name);
        return out;
    }

    tarlo::test::CompanyBook book;
};

// A picker for one kind offers the parties that are both as well; a party in
// the trash is offered by none.
TEST_F(PartySearchTest, KindLimitKeepsBothAndDropsTheTrash) {
    add("Anil Sharma", PartyKind::Customer);
    add("Gupta Traders", PartyKind::Supplier);
    add("Bansal Stores", PartyKind::Both);
    const auto gone = add("Old Customer", PartyKind::Customer);
    book.tx([&](db::Tx& tx) { deleteParty(tx, gone, "Old Customer", 1, std::nullopt, book.clock); });

    using V = std::vector<std::string>;
    EXPECT_EQ(names(PartyKind::Customer), (V{"Anil Sharma", "Bansal Stores"}));
    EXPECT_EQ(names(PartyKind::Supplier), (V{"Bansal Stores", "Gupta Traders"}));
    EXPECT_EQ(names(std::nullopt), (V{"Anil Sharma", "Bansal Stores", "Gupta Traders"}));
}

// The local name is a second name of the document, so a Devanagari query
// finds a party typed in Latin letters and the other way round; the phone
// finds it as a code; positions follow the rows.
TEST_F(PartySearchTest, FoundByEitherNameAndByPhone) {
    add("Rakesh Verma", PartyKind::Customer, "", "9822011111");
    const auto sharma = add("Sharma Kirana", PartyKind::Both, "शर्मा किराना", "9822012345");
    add("Mehta Agencies", PartyKind::Supplier);
    const auto rows = book.session([](db::Session& s) { return listPartyRows(s); });
    const auto docs = partySearchDocuments(rows);
    ASSERT_EQ(docs.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(docs[i].id, rows[i].id);

    const search::SearchIndex index(docs, book.clock.now());
    for (const char* query : {"sharma", "शर्मा", "9822012345", "किराना"}) {
        const auto hits = index.search(query);
        ASSERT_FALSE(hits.empty()) << query;
        EXPECT_EQ(hits[0].document->id, sharma) << query;
        EXPECT_EQ(rows[hits[0].position].nameLocal, "शर्मा किराना") << query;
        EXPECT_EQ(rows[hits[0].position].kind, PartyKind::Both) << query;
    }
}

}  // namespace
}  // namespace app::parties
