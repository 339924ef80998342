/*
 * Tests the Go-to palette and its neighbours against a small company book: reading the palette
 * records, ranking and grouping, where bills lead, the dialog driven by keys, the held-bills bar
 * and the help guides. PaletteTest fills the book and registers a handful of routes that all build
 * a bare label. Whether a route is registered therefore decides what can be chosen. Tests that use
 * the worker wait for loaded before reading rows.
 */
#include "shell/goto_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "app/core/preferences.h"
#include "app/db/current_book.h"
#include "shell/held_bills_bar.h"
#include "shell/help_panel.h"
#include "shell/route_table.h"
#include "shell/live_query.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"
#include "tests/support/qt_app.h"

namespace shell {
namespace {

using tarlo::test::waitFor;

// Returns no value for any key and ignores writes, so every preference stays at its default.
class NoPreferences final : public app::Preferences {
public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void set(std::string_view, const std::string&) override {}
};

// A small shop: two Sharmas, one deleted party, rice and sugar, and 2005
// sale bills plus a purchase, a money-in and a deleted bill.
class PaletteTest : public ::testing::Test {
protected:
    // Ensures the one application object the widget tests need exists before any test runs.
    static void SetUpTestSuite() {
        tarlo::test::qtApp();
    }

    void SetUp() override {
        shop.create();
        shop.tx([&](app::db::Tx& tx) {
            sharma = tarlo::test::addParty(tx, {.name = "Sharma Traders"});
            tarlo::test::addParty(tx, {.name = "Sharma Hardware"});
            const auto gone = tarlo::test::addParty(tx, {.name = "Sharma Old"});
            // This party is marked deleted, so the records read for the palette must leave it out.
            tx.execute("UPDATE parties SET deleted_at = '2026-12-01T00:00:00.000Z', phone = NULL WHERE id = ?",
                       {gone});
            // The phone contains a space, so a later search shows that typed digits still find it.
            tx.execute("UPDATE parties SET phone = '98765 43210' WHERE id = ?", {sharma});
            chawal = tarlo::test::addItem(tx, {.name = "Chawal", .unitCode = "kg"});
            // Padding and empty pieces in the aliases exercise the comma split and the trimming.
            tx.execute("UPDATE items SET aliases = ' rice , basmati,,' , barcode = '8901234567890' WHERE id = ?",
                       {chawal});
            tarlo::test::addItem(tx, {.name = "Cheeni", .unitCode = "kg"});
            // Inserts sales S-1 to S-2005, each dated i/10 days after the start: S-1 to S-9 share
            // the first day, and each later day holds ten. That is more bills than the palette
            // reads, so the oldest fall away.
            tx.execute(R"(
                WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2005)
                INSERT INTO vouchers (type, fy_id, number, seq, date, created_at, updated_at)
                SELECT 'sale', (SELECT id FROM financial_years LIMIT 1), 'S-' || i, i,
                       date('2026-04-01', '+' || (i / 10) || ' days'),
                       '2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z'
                FROM n)");
            // Inserts one voucher of the given type, number and date with seq 1, and returns its
            // id.
            const auto add = [&](const char* type, const char* number, const char* date) {
                return tx
                    .execute(R"(
                        INSERT INTO vouchers (type, fy_id, number, seq, date, created_at, updated_at)
                        VALUES (?, (SELECT id FROM financial_years LIMIT 1), ?, 1, ?,
                                '2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z'))",
                             {type, number, date})
                    .lastInsertId;
            };
            purchase = add("purchase", "P-77", "2026-12-10");
            receipt = add("receipt", "R-5", "2026-12-11");
            // This sale gets the latest date of all and is then marked deleted. Its absence shows
            // it was filtered for deletion, not cut for age.
            const auto deleted = add("sale", "S-9999", "2026-12-12");
            tx.execute("UPDATE vouchers SET deleted_at = '2026-12-13T00:00:00.000Z' WHERE id = ?", {deleted});
        });
        current.set(shop.book);
        // Routes left out of this list, such as the purchase entry, make their rows unchoosable in
        // the dialog tests.
        const CreateScreen component = [](const ScreenContext&, const NavEntry&) -> QWidget* { return new QLabel; };
        for (const char* id : {"home", "sale.list", "parties.page", "sale.view", "detailed.trial", "restaurant.tables",
                               "settings.home"})
            registry.addScreen(id, component);
    }
    // Clears the current book so no state carries into the next test.
    void TearDown() override { current.set(nullptr); }

    GotoPalette* openPalette(bool detailed, std::function<bool(const NavEntry&)> allowed = {}) {
        GotoPalette::Options options;
        options.detailedView = detailed;
        // Without an explicit check, an entry is allowed exactly when its route is registered.
        options.allowed = allowed ? allowed : [this](const NavEntry& e) { return registry.has(e.route); };
        auto* p = new GotoPalette(ui, nav, registry, options);
        p->show();
        // The palette becomes the active window and its box takes focus, so simulated keys reach
        // the event filter.
        QApplication::setActiveWindow(p);
        p->findChild<QLineEdit*>("gotoInput")->setFocus();
        return p;
    }
    // Texts of every list row in order, group headings included.
    static QStringList rows(GotoPalette* p) {
        QStringList out;
        auto* list = p->findChild<QListWidget*>("gotoList");
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    tarlo::test::CompanyBook shop;
    app::db::CurrentBook current{postToUi};
    app::text::Texts texts;
    NoPreferences preferences;
    app::text::CurrentLanguage language{preferences, texts};
    app::Background background;
    UiContext ui{current, shop.clock, language, background};
    ScreenRegistry registry;
    Navigator nav;
    std::int64_t sharma = 0, chawal = 0, purchase = 0, receipt = 0;
};

TEST_F(PaletteTest, ReadsWhatIsNotDeletedAndOnlyTheNewest2000Bills) {
    const auto records = shop.session([](app::db::Session& s) { return app::search::readPaletteRecords(s); });
    ASSERT_EQ(records.parties.size(), 2u);
    EXPECT_EQ(records.items.size(), 2u);
    EXPECT_EQ(records.items[0].unit, "kg");
    ASSERT_EQ(records.bills.size(), app::search::kPaletteBills);
    // Newest date first: the receipt and the purchase are dated after every sale. The deleted
    // S-9999 is missing even though its date is the latest.
    EXPECT_EQ(records.bills[0].number, "R-5");  // newest date first; the deleted one is not there
    EXPECT_EQ(records.bills[1].number, "P-77");
    // Within the first day the bills run S-9 then S-8, and the cap cuts off after S-8.
    EXPECT_EQ(records.bills.back().number, "S-8");  // the oldest ones fall away

    // No screens, no bill wording and the "en" locale, so only records are searched.
    const auto index = buildPaletteIndex({}, records, shop.clock.now(), "en", {});
    const auto find = [&](const char* query) {
        std::vector<std::string> labels;
        for (const auto& t : paletteResults(index, query)) labels.push_back(t.label);
        return labels;
    };
    // Both live Sharmas match the query; the deleted one was never read.
    EXPECT_EQ(find("sharma"), (std::vector<std::string>{"Sharma Traders", "Sharma Hardware"}));
    EXPECT_EQ(find("9876543210"), std::vector<std::string>{"Sharma Traders"});  // a phone, spaces ignored
    EXPECT_EQ(find("basmati"), std::vector<std::string>{"Chawal"});             // an alias, trimmed
    EXPECT_EQ(find("8901234567890"), std::vector<std::string>{"Chawal"});
    EXPECT_EQ(find("#p-77"), std::vector<std::string>{"P-77"});
    EXPECT_TRUE(find("S-9999").empty());
}

TEST_F(PaletteTest, BillsOpenWhereTheirTypeBelongs) {
    struct Case {
        const char* type;
        const char* route;
    };
    for (const Case& c : {Case{"sale", "sale.view"}, Case{"quotation", "sale.view"}, Case{"credit_note", "sale.view"},
                          Case{"delivery_challan", "sale.view"}, Case{"purchase", "purchase.entry"},
                          Case{"debit_note", "purchase.entry"}, Case{"receipt", "detailed.vouchers"},
                          Case{"journal", "detailed.vouchers"}}) {
        SCOPED_TRACE(c.type);
        const NavEntry e = billTarget(c.type, 7);
        EXPECT_EQ(e.route, c.route);
        // The voucher list takes no parameters, so only the other routes carry the id.
        if (e.route != "detailed.vouchers") {
            EXPECT_EQ(e.params, (nlohmann::json{{"voucherId", 7}}));
        }
    }
}

TEST_F(PaletteTest, GroupsKeepTheirOrderAndSixEach) {
    PaletteRecords records;
    for (int i = 0; i < 10; ++i) records.parties.push_back({i, "Gupta " + std::to_string(i), "", "", "", "", 0});
    for (int i = 0; i < 10; ++i) records.items.push_back({i, "Gupta masala " + std::to_string(i), "", "", "", "", "", "", 0});
    PaletteScreen screen;
    screen.target = {PaletteGroup::Screens, "Gupta report", "", {"home", nlohmann::json::object()}, ""};
    screen.names = {"Gupta report"};
    const auto index = buildPaletteIndex({screen}, records, shop.clock.now(), "en", {});
    const auto rows = paletteResults(index, "gupta");
    // One screen, then six of the ten parties, then six of the ten items: 1 + 6 + 6 = 13.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].group, PaletteGroup::Screens);
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(rows[i].group, PaletteGroup::Parties);
    for (std::size_t i = 7; i < 13; ++i) EXPECT_EQ(rows[i].group, PaletteGroup::Items);
}

// "toor" once listed Home and Backup (loose sound-alikes of their words)
// above the item Toor Dal. Screens keep the top of the list only when they
// match as closely as the records below them.
TEST_F(PaletteTest, ALooseScreenMatchNeverSitsAboveARecordTypedInFull) {
    const auto screen = [](const char* id, const char* title) {
        PaletteScreen s;
        s.target = {PaletteGroup::Screens, title, "", {id, nlohmann::json::object()}, ""};
        s.names = {title};
        // Uses the real route keywords, since sound-alikes of those words caused the loose
        // matches.
        s.keywords = routeKeywords(*findRoute(id));
        return s;
    };
    PaletteRecords records;
    records.items.push_back({1, "Toor Dal", "", "", "", "", "kg", "", 0});
    records.items.push_back({2, "Stock Pot", "", "", "", "", "pcs", "", 0});
    const auto index = buildPaletteIndex(
        {screen("home", "Home"), screen("safety.backup", "Backup and restore"), screen("stock.list", "Stock")},
        records, shop.clock.now(), "en", {});
    const auto find = [&](const char* query) {
        std::vector<std::string> labels;
        for (const auto& t : paletteResults(index, query)) labels.push_back(t.label);
        return labels;
    };
    struct Case {
        const char* query;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"toor", {"Toor Dal"}},
        {"toor dal", {"Toor Dal"}},
        {"stock", {"Stock", "Stock Pot"}},  // as close as the item: the screen stays on top
        {"ghar", {"Home"}},
        {"dashbord", {"Home"}},  // a loose match is still offered when nothing matches better
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.query), c.shown) << c.query;
}

TEST_F(PaletteTest, ByKeysFromTypingToTheChosenParty) {
    QPointer<GotoPalette> palette = openPalette(false);
    auto* input = palette->findChild<QLineEdit*>("gotoInput");
    EXPECT_EQ(input->placeholderText(), "Go to: party, item, bill number, screen");
    // The screens come at once: the view's, the user's, only built ones.
    QStringList shown = rows(palette);
    EXPECT_TRUE(shown.contains("Home"));
    EXPECT_TRUE(shown.contains("All bills"));
    EXPECT_FALSE(shown.contains("Trial balance"));  // Detailed view only
    EXPECT_FALSE(shown.contains("Tables"));         // the restaurant is off in this shop
    EXPECT_FALSE(shown.contains("New bill"));       // not in this program
    // Waiting here puts the records in the index before the search text is typed.
    ASSERT_TRUE(waitFor([&] { return palette->loaded(); }));

    QTest::keyClicks(input, "sharma");
    shown = rows(palette);
    ASSERT_GE(shown.size(), 3);
    // No screen matches "sharma", so the parties heading is the first row.
    EXPECT_EQ(shown[0], "Parties");
    EXPECT_TRUE(shown[1].startsWith("Sharma Traders"));
    QTest::keyClick(input, Qt::Key_Down);
    // Down moves to the next party and Up comes back, so Return opens Sharma Traders. The heading
    // above it is never selected.
    QTest::keyClick(input, Qt::Key_Up);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(nav.current().route, "parties.page");
    EXPECT_EQ(nav.current().params, (nlohmann::json{{"partyId", sharma}}));
    EXPECT_TRUE(!palette || !palette->isVisible());
}

TEST_F(PaletteTest, RowsLeadingNowhereCannotBeChosenAndNothingFoundIsSaid) {
    QPointer<GotoPalette> palette = openPalette(false);
    ASSERT_TRUE(waitFor([&] { return palette->loaded(); }));
    auto* input = palette->findChild<QLineEdit*>("gotoInput");
    QTest::keyClicks(input, "p-77");  // a purchase: its screen is not in this program
    // The heading and P-77. Its route, the purchase entry, is not registered, so the row is
    // greyed, Return does nothing and the palette stays open.
    ASSERT_EQ(rows(palette).size(), 2);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(nav.current().route, "home");
    EXPECT_TRUE(palette->isVisible());

    input->clear();
    QTest::keyClicks(input, "zzqqxx");
    EXPECT_TRUE(rows(palette).isEmpty());
    auto* empty = palette->findChild<QLabel*>("gotoEmpty");
    EXPECT_TRUE(empty->isVisibleTo(palette));
    // The note shows, rather than an empty list with no explanation.
    EXPECT_EQ(empty->text(), "Nothing found");
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_TRUE(!palette || !palette->isVisible());
    EXPECT_EQ(nav.current().route, "home");
}

TEST_F(PaletteTest, DetailedViewRightsAndFeatureSwitchesDecideTheScreens) {
    // The switch is turned on before opening, so the worker's records list it as on.
    shop.exec("UPDATE feature_switches SET enabled = 1 WHERE key = 'restaurant_tables'");
    QPointer<GotoPalette> palette = openPalette(true, [this](const NavEntry& e) {
        // The same check as the default, but with settings.home refused as well.
        return registry.has(e.route) && e.route != "settings.home";  // a staff member
    });
    ASSERT_TRUE(waitFor([&] { return palette->loaded(); }));
    const QStringList shown = rows(palette);
    EXPECT_TRUE(shown.contains("Trial balance"));
    EXPECT_TRUE(shown.contains("Tables"));
    EXPECT_FALSE(shown.contains("Settings"));
    palette->close();
}

TEST(HeldBills, StoredRouteElseTheBillOnItsDraft) {
    const auto target = [](const std::string& route) {
        // The last field is the stored route text under test.
        return heldBillTarget({1, "sale:abc", "", "", 0, route});
    };
    EXPECT_EQ(target(R"({"route":"sale.counter","params":{"draftKey":"sale:abc"}})"),
              (NavEntry{"sale.counter", {{"draftKey", "sale:abc"}}}));
    const NavEntry fallback{"sale.bill", {{"draftKey", "sale:abc"}}};
    // Text that is not JSON, a missing or empty route, and params that are not an object all fall
    // back to the bill on its draft key.
    EXPECT_EQ(target("not json"), fallback);
    EXPECT_EQ(target(R"({"params":{}})"), fallback);
    EXPECT_EQ(target(R"({"route":"sale.bill","params":[1]})"), fallback);
    EXPECT_EQ(target(R"({"route":""})"), fallback);
}

TEST_F(PaletteTest, HeldBillsBarShowsNewestLastAndOpensByPosition) {
    HeldBillsBar bar(ui);
    bar.start();
    ASSERT_TRUE(waitFor([&] { return bar.findChild<QLabel*>("noHeldBills") != nullptr; }));
    EXPECT_EQ(bar.findChild<QLabel*>("noHeldBills")->text(), "No bills on hold. F11 holds the bill you are making.");
    EXPECT_FALSE(bar.open(1));

    // Id 3 is newer than id 1, so buttons are numbered by age rather than by id. Totals are stored
    // in hundredths of a rupee: 150050 shows as ₹1,500.50.
    shop.exec(R"(
        INSERT INTO held_bills (id, draft_key, label, party_name, total, route, created_at) VALUES
          (3, 'sale:b', NULL, NULL, 43100, '{"route":"sale.bill","params":{"draftKey":"sale:b"}}', '2026-12-14T06:00:00.000Z'),
          (1, 'sale:a', NULL, 'Sharma & Sons', 150050, 'broken', '2026-12-14T05:00:00.000Z'))");
    // Tells the bar's query that the book changed, so it reads the held bills again.
    current.markChanged();
    ASSERT_TRUE(waitFor([&] { return bar.count() == 2; }));
    auto* first = bar.findChild<QPushButton*>("heldBill-1");
    auto* second = bar.findChild<QPushButton*>("heldBill-2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The '&' in the party name is doubled so the button does not treat it as a shortcut marker. A
    // bill with no party is named by its position.
    EXPECT_EQ(first->text(), "Sharma && Sons  ₹1,500.50  Ctrl+1");
    EXPECT_EQ(second->text(), "Bill 2  ₹431  Ctrl+2");

    std::vector<NavEntry> opened;
    QObject::connect(&bar, &HeldBillsBar::openRequested, [&](const NavEntry& e) { opened.push_back(e); });
    EXPECT_TRUE(bar.open(1));
    EXPECT_TRUE(bar.open(2));
    // Only positions that exist open anything.
    EXPECT_FALSE(bar.open(3));
    ASSERT_EQ(opened.size(), 2u);
    // The 'broken' stored route falls back to the bill on its draft key.
    EXPECT_EQ(opened[0], (NavEntry{"sale.bill", {{"draftKey", "sale:a"}}}));
    EXPECT_EQ(opened[1], (NavEntry{"sale.bill", {{"draftKey", "sale:b"}}}));

    // The button whose stored target equals the current entry is checked, and the others are
    // cleared.
    bar.setCurrent({"sale.bill", {{"draftKey", "sale:b"}}});
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
}

TEST(Help, AScreenWithoutAGuideGetsTheGeneralOne) {
    const app::text::Texts texts;
    // Dots and hyphens become underscores, behind a help_ prefix.
    EXPECT_EQ(helpKey("sale.bill"), "help_sale_bill");
    EXPECT_EQ(helpKey("a.b-c"), "help_a_b_c");
    const auto home = helpSteps(texts, app::text::Language::Hi, "home");
    ASSERT_FALSE(home.empty());
    // Home's first step is the leading part of its guide text in the settings namespace.
    EXPECT_EQ(home.front(), texts.text(app::text::Language::Hi, "settings", "help_home").substr(0, home.front().size()));
    // stock.bulk has no guide of its own, so it gets the general steps.
    const auto general = helpSteps(texts, app::text::Language::En, "stock.bulk");
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general.front(), "Pick what you want to do from the buttons on the left.");
    for (const auto& step : general) {
        EXPECT_FALSE(step.empty());
        EXPECT_NE(step.front(), ' ');
    }
}

}  // namespace
}  // namespace shell
