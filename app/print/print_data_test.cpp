/*
 * Tests the print data layer at two levels. Pure helpers such as amountInWords and
 * pictureFromDataUrl are checked against tables of cases. The rest posts real vouchers into a
 * fresh company book through posting::createVoucher, then reads them back with billPrintData and
 * lastPrintableBill. Each fixture test builds its own book in SetUp, so ids and balances start
 * from an empty ledger every time.
 */
#include "app/print/print_data.h"

#include <gtest/gtest.h>

#include "app/posting/voucher_posting.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::print {
namespace {

using posting::LineInput;
using posting::PaymentInput;
using posting::PaymentMode;
using posting::TradeInput;
using posting::VoucherType;
using text::Language;

// Amounts are in paise, so 24375 is ₹243.75 and 1234560000 is ₹1,23,45,600, which reads in Indian
// groups as 1 crore, 23 lakh, 45 thousand, 600.
TEST(AmountInWords, ReadsIndianGroupsInThreeLanguages) {
    struct Case {
        std::int64_t paise;
        Language language;
        std::string words;
    };
    // The last cases pin the edges: zero rupees still reads "Zero", a paise-only amount keeps
    // "Zero and", a negative amount reads its size with no sign, and 1500000000000 paise is 1500
    // crore, read as one number before "Crore".
    const Case cases[] = {
        {24375, Language::En, "Rupees Two Hundred Forty Three and Seventy Five Paise Only"},
        {100000, Language::En, "Rupees One Thousand Only"},
        {1234560000, Language::En, "Rupees One Crore Twenty Three Lakh Forty Five Thousand Six Hundred Only"},
        {24375, Language::Hi, "रुपये दो सौ तैंतालीस और पचहत्तर पैसे मात्र"},
        {100000, Language::Hi, "रुपये एक हज़ार मात्र"},
        {1234560000, Language::Hi, "रुपये एक करोड़ तेईस लाख पैंतालीस हज़ार छह सौ मात्र"},
        {24375, Language::Hinglish, "Rupaye Do Sau Taintaalees aur Pachhattar Paise Maatra"},
        {100000, Language::Hinglish, "Rupaye Ek Hazaar Maatra"},
        {1234560000, Language::Hinglish, "Rupaye Ek Crore Teis Lakh Paintaalees Hazaar Chhah Sau Maatra"},
        // Every other language reads English words.
        {1234560000, Language::Ta, "Rupees One Crore Twenty Three Lakh Forty Five Thousand Six Hundred Only"},
        {0, Language::En, "Rupees Zero Only"},
        {5, Language::En, "Rupees Zero and Five Paise Only"},
        {-24375, Language::En, "Rupees Two Hundred Forty Three and Seventy Five Paise Only"},
        // Past 99 crore the crores are read as a number of their own.
        {1500000000000, Language::En, "Rupees One Thousand Five Hundred Crore Only"},
        {101000000000, Language::En, "Rupees One Hundred One Crore Only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(amountInWords(Paise{c.paise}, c.language), c.words) << c.paise;
}

// Only the format check, the base64 check and the size cap are tested here; the decoded bytes are
// not compared.
TEST(PictureFromDataUrl, TakesOnlySmallPngOrJpegDataUrls) {
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    const std::string jpeg = "/9j/4AAQSkZJRgABAQ==";
    // 600 KB of a PNG header and zeros, well formed but over the cap.
    std::string big = "iVBORw0KGgo";
    // Pads the text to (600*1024)/3*4 = 819200 base64 letters with one "=", which decodes to
    // 614399 bytes, above the 524288-byte kMaxPictureBytes, while keeping the length a multiple of
    // four so only the cap can reject it.
    big += std::string((600 * 1024) / 3 * 4 - big.size() - 1, 'A') + "=";
    struct Case {
        std::string text;
        std::optional<std::string> format;
    };
    // The scheme and type match without regard to case, and "jpg" is taken as "jpeg". A declared
    // type must agree with the bytes, and GIF, SVG, plain paths, file and web addresses and the
    // empty string all give nothing.
    const Case cases[] = {
        {"data:image/png;base64," + png, "png"},
        {"DATA:IMAGE/PNG;BASE64," + png, "png"},
        {"data:image/jpeg;base64," + jpeg, "jpeg"},
        {"data:image/jpg;base64," + jpeg, "jpeg"},
        {"data:image/jpeg;base64," + png, std::nullopt},  // says JPEG, holds a PNG
        {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", std::nullopt},
        {"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=", std::nullopt},
        {"data:image/png," + png, std::nullopt},             // not base64
        {"data:image/png;base64,iVBO*w0KGgo=", std::nullopt},  // not base64 letters
        {"data:image/png;base64," + big, std::nullopt},
        {"/home/shop/qr.png", std::nullopt},
        {"file:///home/shop/qr.png", std::nullopt},
        {"https://example.com/qr.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto picture = pictureFromDataUrl(c.text);
        // ASSERT stops on a mismatch so the format is only read when a picture exists; the message
        // shows at most 60 characters because the oversized case is about 800 KB long.
        ASSERT_EQ(picture.has_value(), c.format.has_value()) << c.text.substr(0, 60);
        if (picture) {
            EXPECT_EQ(picture->format, *c.format);
        }
    }
}

class PrintData : public ::testing::Test {
protected:
    // Runs after the constructor, so a subclass that changes gstin in its constructor decides
    // whether the company is registered. Two items and two parties are added: Ramesh in state 27,
    // the shop's own state, and Delhi Traders in state 07 for an inter-state bill.
    void SetUp() override {
        auto details = tarlo::test::CompanyBook::sampleDetails();
        details.gstin = gstin;
        book.create(details);
        book.tx([&](db::Tx& tx) {
            soap = tarlo::test::addItem(tx, {.name = "Soap", .gstRate = 1800});
            rice = tarlo::test::addItem(tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
            delhi = tarlo::test::addParty(tx, {.name = "Delhi Traders", .stateCode = "07"});
        });
        userId = book.count("SELECT id FROM users");
    }

    // Rate is in paise, qty in thousandths of a unit (1000 is one unit) and gstRate in basis
    // points (1800 is 18%). An empty hsn leaves the line without one.
    static LineInput line(std::int64_t itemId, std::int64_t rate, std::int64_t qty, std::int64_t gstRate,
                          std::string hsn = "") {
        LineInput l;
        l.itemId = itemId;
        l.rate = Paise{rate};
        l.qty = MilliQty{qty};
        l.gstRate = BasisPoints{gstRate};
        l.hsn = std::move(hsn);
        return l;
    }

    // Posts a sale inside one transaction and returns its voucher id. With no payments the whole
    // bill stays on credit, and every call defaults to the same date, so later bills on that day
    // differ only by their higher id.
    std::int64_t sale(std::optional<std::int64_t> partyId, std::vector<LineInput> lines,
                      std::vector<PaymentInput> payments, std::string date = "2026-12-14") {
        TradeInput in;
        in.type = VoucherType::Sale;
        in.date = std::move(date);
        in.partyId = partyId;
        in.lines = std::move(lines);
        in.payments = std::move(payments);
        return book.tx([&](db::Tx& tx) {
                       return posting::createVoucher(tx, in, {.userId = userId}, book.clock);
                   })
            .id;
    }

    // Reads through a session rather than a transaction, as printing only reads the book.
    std::optional<BillPrintData> data(std::int64_t id, Language language = Language::En) {
        return book.session([&](db::Session& s) { return billPrintData(s, id, language); });
    }
    std::optional<std::int64_t> last() {
        return book.session([&](db::Session& s) { return lastPrintableBill(s); });
    }

    std::string gstin = "27AAPFU0939F1ZV";
    tarlo::test::CompanyBook book;
    std::int64_t userId = 0, soap = 0, rice = 0, ramesh = 0, delhi = 0;
};

class UnregisteredShop : public PrintData {
protected:
    // Clearing gstin here, before SetUp creates the book, makes the company unregistered.
    UnregisteredShop() { gstin = ""; }
};

// Without a GSTIN the title becomes a bill of supply and the tax columns are hidden, even though
// the item carries 18%.
TEST_F(UnregisteredShop, PrintsABillOfSupplyWithoutTaxColumns) {
    const auto id = sale(std::nullopt, {line(soap, 11800, 1000, 1800)}, {{.mode = PaymentMode::Cash, .amount = Paise{11800}}});
    const auto d = data(id);
    ASSERT_TRUE(d);
    EXPECT_EQ(documentTitleKey(*d), "title_bill_of_supply");
    EXPECT_FALSE(showsTaxColumns(*d));
    EXPECT_EQ(stampOf(*d), Stamp::None);
    // No party and no walk-in name, so partyName gives nothing.
    EXPECT_FALSE(partyName(*d));  // the layout prints its "Cash customer"
}

// A party in state 07 against the shop's 27 makes the sale inter-state, so all tax lands in IGST
// and none in CGST or SGST.
TEST_F(PrintData, InterStateBillCarriesIgstAndItsHsnSummary) {
    const auto id = sale(delhi,
                         {line(soap, 11800, 2000, 1800, "3401"), line(rice, 5250, 1500, 500, "1006"),
                          line(soap, 11800, 1000, 1800, "3401"), line(rice, 5250, 1000, 500)},
                         {});
    const auto d = data(id);
    ASSERT_TRUE(d);
    EXPECT_EQ(documentTitleKey(*d), "title_tax_invoice");
    EXPECT_TRUE(showsTaxColumns(*d));
    EXPECT_TRUE(d->interState);
    EXPECT_EQ(d->placeOfSupply, "07");
    EXPECT_GT(d->sums.igst.count(), 0);
    EXPECT_EQ(d->sums.cgst.count() + d->sums.sgst.count(), 0);
    ASSERT_EQ(d->lines.size(), 4u);
    EXPECT_EQ(d->lines[1].unitCode, "kg");
    EXPECT_EQ(d->lines[1].qty, MilliQty{1500});

    // Four lines give three rows: both soap lines share HSN 3401 and 18%, the rice lines split
    // because one has no HSN. The "-" row sorts first because '-' comes before digits in text
    // order.
    const auto summary = hsnSummary(d->lines);
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0].hsn, "-");
    EXPECT_EQ(summary[1].hsn, "1006");
    EXPECT_EQ(summary[2].hsn, "3401");
    // The two soap lines in one row: ₹354 with 18% inside, ₹300 + ₹54.
    EXPECT_EQ(summary[2].taxable, Paise{30000});
    EXPECT_EQ(summary[2].igst, Paise{5400});
    EXPECT_EQ(summary[2].totalTax(), Paise{5400});
    // The per-row IGST must add up exactly to the bill's IGST, so grouping loses no paise to
    // rounding.
    Paise igst{0};
    for (const auto& r : summary) igst += r.igst;
    EXPECT_EQ(igst, d->sums.igst);
}

// The rate 11800 includes 18% GST, so one soap is ₹118 in total.
TEST_F(PrintData, BalanceShowsOnlyWhenSomethingIsDueAndStaysAsAtTheBill) {
    const auto paidInFull = sale(ramesh, {line(soap, 11800, 1000, 1800)}, {{.mode = PaymentMode::Upi, .amount = Paise{11800}}});
    auto d = data(paidInFull);
    // A paid-up bill with a party still carries both balances, here 0, but showsBalance stays
    // false because nothing is due.
    ASSERT_TRUE(d && d->balanceNow);
    EXPECT_EQ(*d->previousBalance, Paise{0});
    EXPECT_FALSE(showsBalance(*d));
    ASSERT_EQ(d->payments.size(), 1u);
    EXPECT_EQ(paymentModeKey(d->payments[0].mode), "mode_upi");

    // Two soaps come to 23600 paise; paying 3600 leaves 20000 due, which is both the unpaid part
    // and the running balance.
    const auto udhaar = sale(ramesh, {line(soap, 11800, 2000, 1800)}, {{.mode = PaymentMode::Cash, .amount = Paise{3600}}});
    d = data(udhaar);
    EXPECT_TRUE(showsBalance(*d));
    EXPECT_EQ(unpaidPart(*d), Paise{20000});
    EXPECT_EQ(*d->balanceNow, Paise{20000});

    // A later bill on credit does not change what this one says it left due.
    sale(ramesh, {line(soap, 11800, 1000, 1800)}, {}, "2026-12-14");
    // Re-reading the earlier bill after a newer credit sale on the same date gives the same
    // figures, because only entries with a lower id count on the bill's own day.
    const auto again = data(udhaar);
    EXPECT_EQ(*again->balanceNow, Paise{20000});
    EXPECT_EQ(*again->previousBalance, Paise{0});
    // The newer bill sees the 20000 left before it and adds its own 11800, giving 31800.
    const auto third = data(*last());
    EXPECT_EQ(*third->previousBalance, Paise{20000});
    EXPECT_EQ(*third->balanceNow, Paise{31800});
}

TEST_F(PrintData, DeletedAndCancelledBills) {
    const auto first = sale(std::nullopt, {line(soap, 11800, 1000, 1800)}, {{.mode = PaymentMode::Cash, .amount = Paise{11800}}});
    const auto second = sale(std::nullopt, {line(soap, 11800, 1000, 1800)}, {{.mode = PaymentMode::Cash, .amount = Paise{11800}}});
    const auto third = sale(ramesh, {line(soap, 11800, 1000, 1800)}, {});
    EXPECT_EQ(last(), third);

    // Cancelling the newest bill makes lastPrintableBill fall back to the one before it. The
    // cancelled bill can still be printed, with its reason, but it carries no balance.
    book.tx([&](db::Tx& tx) {
        posting::cancelVoucher(tx, third, {.reason = "Wrong party", .userId = userId}, book.clock);
    });
    EXPECT_EQ(last(), second);
    const auto cancelled = data(third);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(stampOf(*cancelled), Stamp::Cancelled);
    EXPECT_EQ(cancelled->cancelReason, "Wrong party");
    EXPECT_FALSE(cancelled->balanceNow);

    // A deleted voucher cannot be printed at all, unlike a cancelled one, and an id that never
    // existed gives nothing too.
    book.exec("UPDATE vouchers SET deleted_at = '2026-12-14T06:00:00.000Z' WHERE id = " + std::to_string(second));
    EXPECT_FALSE(data(second));
    EXPECT_EQ(last(), first);
    EXPECT_FALSE(data(9999));

    // Once the company is a practice book, its bills stamp Practice, but a cancelled bill keeps
    // Cancelled.
    book.exec("UPDATE company SET is_practice = 1");
    EXPECT_EQ(stampOf(*data(first)), Stamp::Practice);
    EXPECT_EQ(stampOf(*data(third)), Stamp::Cancelled);
}

TEST_F(PrintData, GathersAddressFieldsAndPicturesFromTheirTables) {
    const auto party = std::to_string(ramesh);
    // The first address row is not the default, so the second one is used. Its blank line2 is
    // dropped, giving "12 MG Road, Nashik, 422001".
    book.exec("INSERT INTO party_addresses (party_id, line1, line2, city, pincode, is_default) VALUES (" + party +
              ", 'Old godown', NULL, 'Pune', NULL, 0), (" + party + ", '12 MG Road', ' ', 'Nashik', '422001', 1)");
    book.exec(R"(INSERT INTO custom_fields (id, entity, label, print_on_bill, sort, created_at)
                 VALUES (1, 'bill', 'Vehicle no.', 1, 0, 'x'), (2, 'bill', 'Inside note', 0, 1, 'x'),
                        (3, 'bill', 'Size', 1, 2, 'x'), (4, 'bill', 'Colour', 1, 3, 'x'))");
    // The upi_qr_image setting holds a file path and print.copies holds text, not a number, so
    // neither can change what is read.
    book.exec(R"(INSERT INTO settings (key, value, updated_at) VALUES
                 ('upi_qr_image', '"/home/shop/qr.png"', 'x'),
                 ('print.copies', '"2"', 'x'), ('invoice.show_hsn', 'false', 'x'))");
    book.exec(R"(UPDATE company SET upi_qr = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==', upi_id = 'shop@upi')");
    const auto id = sale(ramesh, {line(soap, 11800, 1000, 1800)}, {});
    // Field 2 is not printed on bills, field 3 is only spaces, field 1 has spaces around it and
    // field 4 is a JSON number, so two values survive: a trimmed "MH 12 AB 1234" and "7".
    book.exec("INSERT INTO sale_bill_extras (voucher_id, custom_fields, delivery_address, updated_at) VALUES (" +
              std::to_string(id) +
              R"(, '{"1": " MH 12 AB 1234 ", "2": "keep off", "3": "  ", "4": 7}', 'Site 4, Wakad', 'x'))");

    const auto d = data(id);
    ASSERT_TRUE(d && d->party);
    EXPECT_EQ(d->party->address, "12 MG Road, Nashik, 422001");
    EXPECT_EQ(d->deliveryAddress, "Site 4, Wakad");
    ASSERT_EQ(d->custom.size(), 2u);
    EXPECT_EQ(d->custom[0].label, "Vehicle no.");
    EXPECT_EQ(d->custom[0].value, "MH 12 AB 1234");
    EXPECT_EQ(d->custom[1].value, "7");
    // The path in the setting is passed over for the data URL on the company.
    ASSERT_TRUE(d->shop.upiQr);
    EXPECT_EQ(d->shop.upiQr->format, "jpeg");
    // Settings left unset or of the wrong type fall back to their defaults: one copy, 80mm paper
    // and the UPI QR shown. Only show_hsn, stored as a real boolean, takes effect.
    EXPECT_EQ(d->settings.copies, 1);  // text "2" is the wrong type
    EXPECT_FALSE(d->settings.showHsn);
    EXPECT_TRUE(d->settings.showUpiQr);
    EXPECT_EQ(d->settings.paper, "80mm");
}

}  // namespace
}  // namespace app::print
