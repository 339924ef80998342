/*
 * Checks the route table and the screen registry built on it. One test checks the chosen area,
 * right, detailed-only and palette flags of specific rows, as well as the full-screen counter and
 * the restaurant palette switch. Another checks that ids are unique, that each title has English,
 * Hindi and Hinglish text, and that each area's start screen is a row. The last checks that the
 * registry takes rights and titles from the table, keeps only screens with a component, and throws
 * for an id the table lacks.
 */
#include "shell/route_table.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <set>

#include "app/text/texts.h"

namespace shell {
namespace {

TEST(RouteTable, MendedRights) {
    struct Case {
        const char* id;
        Area area;
        const char* permission;
        DetailedOnly detailed;
        InPalette palette;
    };
    const Case cases[] = {
        // GSTR-2B matching: in the purchase area, with the rights of entering purchases.
        {"purchase.gstr2b", Area::Purchase, "", DetailedOnly::No, InPalette::Yes},
        {"purchase.entry", Area::Purchase, "", DetailedOnly::No, InPalette::Yes},
        {"reports.home", Area::Reports, "reports.view", DetailedOnly::No, InPalette::Yes},
        {"reports.viewer", Area::Reports, "reports.view", DetailedOnly::No, InPalette::No},
        {"reports.ca", Area::Reports, "reports.view", DetailedOnly::No, InPalette::Yes},
        {"detailed.group", Area::Reports, "reports.profit", DetailedOnly::Yes, InPalette::No},
        {"detailed.ledger", Area::Reports, "reports.profit", DetailedOnly::Yes, InPalette::No},
    };
    // SCOPED_TRACE adds the case's id to every failure inside the loop, so a failure names the row
    // that broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const RouteRow* r = findRoute(c.id);
        // ASSERT ends this case before the null pointer is read on the next line.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->area, c.area);
        EXPECT_EQ(r->permission, c.permission);
        EXPECT_EQ(r->detailedOnly, c.detailed);
        EXPECT_EQ(r->inPalette, c.palette);
    }
    EXPECT_EQ(findRoute("sale.counter")->fullScreen, FullScreen::Yes);
    EXPECT_EQ(findRoute("restaurant.tables")->paletteSwitch, "restaurant_tables");
}

TEST(RouteTable, IdsAreUniqueStartScreensExistAndEveryTitleIsWritten) {
    const app::text::Texts texts;
    std::set<std::string_view> ids;
    for (const auto& r : routeTable()) {
        // `insert` reports false for an id it has seen before, and the message names the repeated
        // id.
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_TRUE(texts.hasText(app::text::Language::En, "shell", r.titleKey)) << r.titleKey;
        EXPECT_TRUE(texts.hasText(app::text::Language::Hi, "shell", r.titleKey)) << r.titleKey;
        EXPECT_TRUE(texts.hasText(app::text::Language::Hinglish, "shell", r.titleKey)) << r.titleKey;
    }
    for (Area a : {Area::Home, Area::Sale, Area::Purchase, Area::Money, Area::Stock, Area::Parties,
                   Area::Reports, Area::Settings})
        EXPECT_NE(findRoute(startScreen(a)), nullptr) << startScreen(a);
}

TEST(ScreenRegistry, MetadataComesFromTheTableAndOnlyBuiltScreensAreKept) {
    const CreateScreen component = [](const ScreenContext&, const NavEntry&) -> QWidget* {
        return new QLabel;
    };
    ScreenRegistry registry;
    // A module that states other rights still gets the table's.
    ScreenInfo info;
    info.id = "detailed.ledger";
    info.permission = "";
    info.keywords = {"khata bahi"};
    info.create = component;
    registry.add(info);
    const ScreenInfo* ledger = registry.find("detailed.ledger");
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->permission, "reports.profit");
    EXPECT_EQ(ledger->detailedOnly, DetailedOnly::Yes);
    EXPECT_EQ(ledger->titleKey, "titleDetailedLedger");
    EXPECT_EQ(ledger->keywords, std::vector<std::string>{"khata bahi"});

    // Given only an id and a component, the registry fills the area and keywords from the table's
    // "sale.list" row.
    registry.addScreen("sale.list", component);
    EXPECT_TRUE(registry.has("sale.list"));
    EXPECT_EQ(registry.find("sale.list")->area, Area::Sale);
    EXPECT_FALSE(registry.find("sale.list")->keywords.empty());

    // This entry has no component, so the registry must drop it rather than keep a screen it
    // cannot build.
    ScreenInfo unbuilt;
    unbuilt.id = "sale.bill";
    registry.add(unbuilt);
    EXPECT_FALSE(registry.has("sale.bill"));
    EXPECT_EQ(registry.find("sale.bill"), nullptr);

    // An id that is not in the table must throw `logic_error` instead of making a screen with no
    // metadata.
    EXPECT_THROW(registry.addScreen("sale.nothing", component), std::logic_error);
}

}  // namespace
}  // namespace shell
