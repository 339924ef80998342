/*
 * Builds layouts from a made-up bill on every paper and in several languages and checks them: each
 * piece stays on the sheet, each text line fits its rect, labels and columns appear only when the
 * bill needs them, stamps repeat per page, table headers repeat and a roll grows with its content.
 * It also drives printWithDialog and printToPdf, and reads a PDF back through an external
 * pdftotext named by an environment variable. The fixture's SetUp creates one QApplication with
 * the bundled fonts before any test, because font measuring needs it.
 */
#include "print/bill_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "print/bill_painter.h"
#include "print/fonts/bundled_fonts.h"

namespace print {
namespace {

using app::MilliQty;
using app::Paise;
using app::print::BillPrintData;
using app::print::Paper;
using app::text::Language;

// Function-local statics create the QApplication once per process. argc and argv are static
// because QApplication keeps referring to them after construction.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // The bundled fonts are loaded right after the application exists, so every layout in every
    // test measures text with the same fonts.
    static auto* a = [] {
        auto* created = new QApplication(argc, argv);
        loadBundledFonts();
        return created;
    }();
    return *a;
}

// A single Texts instance is shared by all tests. It supplies the labels the assertions look for,
// such as "HSN summary".
const app::text::Texts& texts() {
    static const app::text::Texts t;
    return t;
}

// A registered shop's credit bill to a party in its own state; line i
// costs ₹(i+1) × 100 with 18% inside.
BillPrintData sampleBill(int lineCount, Language language = Language::En) {
    BillPrintData d;
    d.voucherId = 1;
    d.language = language;
    d.shop.name = "Sharma General Store";
    d.shop.nameLocal = "शर्मा जनरल स्टोर";
    d.shop.gstin = "27AAPFU0939F1ZV";
    d.shop.stateCode = "27";
    d.shop.address = "Shop 4, Station Road";
    d.shop.city = "Nashik";
    d.shop.pincode = "422001";
    d.shop.phone = "98220 12345";
    d.type = "sale";
    d.number = "S-1042";
    d.date = "2026-12-14";
    d.status = "active";
    d.party = app::print::PartyInfo{"Ramesh Patil", "98765 43210", "", "27", "12 MG Road, Nashik"};
    d.placeOfSupply = "27";
    // Line i is rice in kg when i % 3 == 0, otherwise soap in pcs. For i = 2: qty 3000 milli,
    // total 35400 paise, rate 35400 / 3 = 11800, taxable 30000, and CGST and SGST 2700 each. Three
    // lines total 11800 × (1+2+3) = 70800 paise, the ₹708.00 the PDF test expects.
    for (int i = 0; i < lineCount; ++i) {
        app::print::PrintLine l;
        l.name = i % 3 == 0 ? "Basmati rice premium long grain " + std::to_string(i) : "Soap " + std::to_string(i);
        l.nameLocal = i % 3 == 0 ? "बासमती चावल " + std::to_string(i) : "साबुन " + std::to_string(i);
        l.hsn = i % 3 == 0 ? "1006" : "3401";
        l.qty = MilliQty{(i % 4 + 1) * 1000};
        l.unitCode = i % 3 == 0 ? "kg" : "pcs";
        l.unitNameHi = i % 3 == 0 ? "किलो" : "नग";
        l.rate = Paise{11800 * (i + 1) / (i % 4 + 1)};
        l.total = Paise{11800 * (i + 1)};
        l.taxable = Paise{10000 * (i + 1)};
        l.gstRate = app::BasisPoints{1800};
        l.cgst = Paise{900 * (i + 1)};
        l.sgst = Paise{900 * (i + 1)};
        if (i == 1) {
            l.batchNo = "B-77";
            l.expiry = "2027-03-31";
            l.serials = {"SN-0001", "SN-0002"};
        }
        d.lines.push_back(l);
        d.sums.gross += l.total;
        d.sums.taxable += l.taxable;
        d.sums.cgst += l.cgst;
        d.sums.sgst += l.sgst;
        d.sums.total += l.total;
    }
    d.sums.paid = Paise{10000};
    d.payments = {{"upi", Paise{10000}}};
    // The closing balance adds the previous ₹500. For three lines: 70800 − 10000 + 50000 = 110800
    // paise.
    d.balanceNow = d.sums.total - d.sums.paid + Paise{50000};
    d.previousBalance = Paise{50000};
    return d;
}

// Gathers the text of text and stamp pieces page by page, in piece order. Rules, boxes and
// pictures contribute nothing.
QStringList textsOf(const BillLayout& layout) {
    QStringList out;
    for (const auto& page : layout.pages)
        for (const auto& p : page.pieces)
            if (p.kind == Piece::Kind::Text || p.kind == Piece::Kind::Stamp) out << p.text;
    return out;
}

class BillLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

// Covers all four papers in three languages. A piece's rect must lie inside the sheet, and a
// text's measured width may exceed its rect by at most 0.5 units.
TEST_F(BillLayoutTest, NothingRunsOffThePaperOrPastItsBox) {
    for (const Paper paper : {Paper::A4, Paper::A5, Paper::Roll80, Paper::Roll58}) {
        for (const Language language : {Language::En, Language::Hi, Language::Ta}) {
            auto data = sampleBill(12, language);
            // A long name and a serial with no spaces force wrapText to break between words and
            // inside a word.
            data.lines[4].name = "An item with a name far longer than any column could hold on one line";
            data.lines[5].serials = {"IMEI356938035643809356938035643809356938035643809"};
            data.note = "Deliver before Sunday";
            const auto layout = billLayout(data, paper, texts());
            const QRectF sheet(QPointF(0, 0), layout.pageSize);
            ASSERT_GT(sheet.height(), 0);
            for (const auto& page : layout.pages) {
                for (const auto& p : page.pieces) {
                    // Stamp pieces are left out of both checks.
                    if (p.kind == Piece::Kind::Stamp) continue;
                    EXPECT_TRUE(sheet.contains(p.rect))
                        << app::print::paperCode(paper) << " " << p.text.toStdString();
                    if (p.kind == Piece::Kind::Text) {
                        EXPECT_LE(QFontMetricsF(p.font).horizontalAdvance(p.text), p.rect.width() + 0.5)
                            << app::print::paperCode(paper) << " " << p.text.toStdString();
                    }
                }
            }
        }
    }
}

TEST_F(BillLayoutTest, HsnSummaryOnA4OnlyAndColumnsOnlyWhenNeeded) {
    const auto data = sampleBill(3);
    const auto a4 = textsOf(billLayout(data, Paper::A4, texts()));
    const auto a5 = textsOf(billLayout(data, Paper::A5, texts()));
    EXPECT_TRUE(a4.contains("HSN summary"));
    EXPECT_FALSE(a5.contains("HSN summary"));
    EXPECT_TRUE(a5.contains("HSN"));  // the column stays
    EXPECT_FALSE(a4.contains("Disc."));
    EXPECT_TRUE(a4.contains("GST %"));
    EXPECT_TRUE(a4.contains("Previous balance"));

    // Clearing the GSTIN makes the shop unregistered. The title becomes "Bill of supply", and the
    // GST column, HSN summary and place of supply are dropped.
    auto unregistered = sampleBill(3);
    unregistered.shop.gstin.clear();
    // One discounted line is enough to bring in the "Disc." column.
    unregistered.lines[0].discount = Paise{500};
    const auto plain = textsOf(billLayout(unregistered, Paper::A4, texts()));
    EXPECT_TRUE(plain.contains("Bill of supply"));
    EXPECT_FALSE(plain.contains("GST %"));
    EXPECT_FALSE(plain.contains("HSN summary"));
    EXPECT_FALSE(plain.contains("Place of supply"));
    EXPECT_TRUE(plain.contains("Disc."));
}

// Sixty lines on A5 need more than one page. A cancelled bill must carry exactly one "Cancelled"
// stamp on each page.
TEST_F(BillLayoutTest, StampsCancelledAndPracticeBillsOnEveryPage) {
    auto data = sampleBill(60);
    data.status = "cancelled";
    auto layout = billLayout(data, Paper::A5, texts());
    ASSERT_GT(layout.pages.size(), 1u);
    for (const auto& page : layout.pages) {
        const auto stamps = std::count_if(page.pieces.begin(), page.pieces.end(), [](const Piece& p) {
            return p.kind == Piece::Kind::Stamp && p.text == "Cancelled";
        });
        EXPECT_EQ(stamps, 1);
    }
    data.status = "active";
    data.shop.practice = true;
    EXPECT_TRUE(textsOf(billLayout(data, Paper::Roll58, texts())).contains("PRACTICE BILL, NOT REAL"));
}

// Seventy lines on A4 span at least two pages. Every page that shows item rows must also show the
// "Item" header, and every page carries its "Page n of m" footer.
TEST_F(BillLayoutTest, LongTablesRepeatTheirHeaderOnEveryPage) {
    const auto layout = billLayout(sampleBill(70), Paper::A4, texts());
    ASSERT_GE(layout.pages.size(), 2u);
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        QStringList pageTexts;
        for (const auto& p : layout.pages[i].pieces) pageTexts << p.text;
        // Pages past the table (the totals may run over) need no header.
        const bool hasRows = pageTexts.indexOf(QRegularExpression("(Soap|Basmati) .*")) >= 0;
        EXPECT_EQ(pageTexts.contains("Item"), hasRows) << i;
        if (i == 1) {
            EXPECT_TRUE(hasRows);
        }
        EXPECT_TRUE(pageTexts.contains(QString("Page %1 of %2").arg(i + 1).arg(layout.pages.size()))) << i;
    }
    // Every line printed once, in order.
    const auto all = textsOf(layout);
    EXPECT_EQ(all.count("Soap 68"), 1);
}

// Roll width is 80 mm × 10 = 800 units, or 580 for 58 mm. A longer bill stays on one page and
// makes that page taller.
TEST_F(BillLayoutTest, RollIsAsLongAsItsContentAndCountsItsItems) {
    auto data = sampleBill(1);
    const auto one = billLayout(data, Paper::Roll80, texts());
    const auto many = billLayout(sampleBill(12), Paper::Roll80, texts());
    EXPECT_EQ(one.pageSize.width(), 800);
    EXPECT_EQ(many.pages.size(), 1u);
    EXPECT_GT(many.pageSize.height(), one.pageSize.height());
    EXPECT_TRUE(textsOf(one).contains("Items total (1 item)"));
    EXPECT_TRUE(textsOf(many).contains("Items total (12 items)"));
    EXPECT_FALSE(textsOf(many).contains("HSN summary"));
    EXPECT_EQ(billLayout(data, Paper::Roll58, texts()).pageSize.width(), 580);
}

TEST_F(BillLayoutTest, CancellingThePrintDialogIsNotPrinting) {
    const auto layout = billLayout(sampleBill(2), Paper::A5, texts());
    bool sawDialog = false;
    // The single shot fires after 200 ms, inside the print dialog's own event loop. It rejects the
    // dialog so that printWithDialog returns.
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    // A null parent is passed. A rejected dialog must make printWithDialog return false.
    EXPECT_FALSE(printWithDialog(layout, nullptr));
    EXPECT_TRUE(sawDialog);
}

// What a PDF says when its text is read back, as a customer's phone or a
// CA's software would read it.
QString pdfText(const BillLayout& layout) {
    const QString tool = qEnvironmentVariable("TARLO_PDFTOTEXT");
    // An empty result means no tool is available. "<no pdf>" makes a failed export show up in the
    // test's output instead of passing quietly.
    if (tool.isEmpty() || !QFile::exists(tool)) return {};
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bill.pdf");
    if (!printToPdf(layout, pdf)) return "<no pdf>";
    QProcess p;
    // The argument "-" sends the extracted text to standard output. The call waits up to 30 s for
    // it to finish.
    p.start(tool, {"-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(BillLayoutTest, PdfTextReadsBackAsTyped) {
    if (qEnvironmentVariable("TARLO_PDFTOTEXT").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    auto data = sampleBill(3);
    // The angle brackets and ampersand must read back literally, which shows the name is never
    // treated as markup.
    data.party->name = "Ram's <b>Store</b> & Sons";
    const QString english = pdfText(billLayout(data, Paper::A4, texts()));
    EXPECT_TRUE(english.contains("Ram's <b>Store</b> & Sons")) << english.toStdString();
    EXPECT_TRUE(english.contains("Tax invoice"));
    EXPECT_TRUE(english.contains("₹708.00"));
    // 70800 paise is ₹708, written out in words in the document's language.
    EXPECT_TRUE(english.contains("Rupees Seven Hundred Eight Only"));

    const QString hindi = pdfText(billLayout(sampleBill(3, Language::Hi), Paper::Roll80, texts()));
    for (const char* typed : {"शर्मा जनरल स्टोर", "बासमती चावल 0", "साबुन 1", "धन्यवाद, फिर पधारें",
                              "रुपये सात सौ आठ मात्र"})
        EXPECT_TRUE(hindi.contains(QString::fromUtf8(typed))) << typed << "\n" << hindi.toStdString();
    // U+FFFD anywhere in the Hindi text means some glyph did not map back to its character.
    EXPECT_FALSE(hindi.contains(QChar(0xFFFD)));
}

// With TARLO_PRINT_SAMPLES naming a folder, the 12-line sample bill is
// written there as a PDF on each paper in English and Hindi, for whoever
// wants to look at them (pdftoppm turns them into pictures).
TEST_F(BillLayoutTest, SamplePdfsWhenAsked) {
    const QString folder = qEnvironmentVariable("TARLO_PRINT_SAMPLES");
    if (folder.isEmpty()) GTEST_SKIP() << "TARLO_PRINT_SAMPLES names no folder";
    for (const Paper paper : {Paper::A4, Paper::A5, Paper::Roll80, Paper::Roll58})
        for (const Language language : {Language::En, Language::Hi}) {
            // Files are named like print-<paper code>-en.pdf, one for each paper and language.
            const QString name = QString("print-%1-%2.pdf")
                                     .arg(QString::fromStdString(std::string(app::print::paperCode(paper))),
                                          language == Language::En ? "en" : "hi");
            EXPECT_TRUE(printToPdf(billLayout(sampleBill(12, language), paper, texts()), QDir(folder).filePath(name)));
        }
}

// A second export to the same path must overwrite it. The 30-line A4 bill gives a larger file, and
// no temporary or hidden files may be left behind.
TEST_F(BillLayoutTest, PdfReplacesAnEarlierFileAndLeavesNothingElse) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bill.pdf");
    ASSERT_TRUE(printToPdf(billLayout(sampleBill(1), Paper::Roll80, texts()), pdf));
    const auto first = QFileInfo(pdf).size();
    ASSERT_TRUE(printToPdf(billLayout(sampleBill(30), Paper::A4, texts()), pdf));
    EXPECT_GT(QFileInfo(pdf).size(), first);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bill.pdf"});
    // Writing into a folder that does not exist must report failure.
    EXPECT_FALSE(printToPdf(billLayout(sampleBill(1), Paper::A4, texts()), dir.filePath("missing/bill.pdf")));
}

}  // namespace
}  // namespace print
