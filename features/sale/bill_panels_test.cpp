/*
 * Tests for the bill screen's payment, totals and details panels and the resume question, plus one
 * run through a whole program. Each PanelTest places one panel on a form that is shown and made
 * active, finds its children by object name, and types into inputs through real key events. What a
 * panel reports is caught either by lambdas connected with `scope` as their context or by
 * QSignalSpy. The last test writes an unfinished bill into the book, leaves the book, signs in
 * again and expects to land on the bill route instead of Home.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/books/lifecycle.h"
#include "app/core/preferences.h"
#include "app/sale/drafts.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "app/db/current_book.h"
#include "features/sale/details_panel.h"
#include "features/sale/payment_panel.h"
#include "features/sale/resume_prompt.h"
#include "features/sale/totals_panel.h"
#include "shell/live_query.h"
#include "shell/number_field.h"
#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_program.h"

namespace features::sale {
namespace {

using namespace std::chrono_literals;
using app::Paise;
using app::sale::DiscountKind;
using app::sale::DocType;
using app::sale::Pay;

// One panel on a shown, active form, as on the bill screen.
class PanelTest : public ::testing::Test {
protected:
    // Runs once, before any test of the suite builds a widget.
    static void SetUpTestSuite() { tarlo::test::qtApp(); }

    // Each call puts a new layout on `form`, so a test places one panel only. Showing the form and
    // making it active lets visibility and focus checks behave as they do on the real screen.
    template <class W>
    W* place(W* widget) {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(widget);
        form.show();
        QApplication::setActiveWindow(&form);
        return widget;
    }
    // The name is streamed into the failure message, so a missing child is named in the test
    // output.
    template <class T>
    T* find(const char* name) {
        auto* w = form.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString labelText(const char* name) { return find<QLabel>(name)->text(); }
    // QWidget::isVisible is true only when the widget and all its ancestors are shown, which is
    // why place() shows the form.
    bool shown(const char* name) { return find<QWidget>(name)->isVisible(); }
    // Types into an input as the cashier does: replacing what is there.
    void type(const char* name, const QString& text) {
        // Clearing with select-all plus Backspace and then typing each character sends key events,
        // so the field's per-key edit handling runs just as it does for the cashier.
        auto* input = find<QLineEdit>(name);
        input->setFocus();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
    }

    // Members are built in declaration order, so `language` must come after `preferences` and
    // `texts`, and `ui` after everything it takes.
    app::db::CurrentBook current{shell::postToUi};
    // A fixed clock, so the tests never depend on the real time.
    app::FixedClock clock{app::Clock::TimePoint{} + 1'000'000h};
    app::text::Texts texts;
    tarlo::test::MemoryPreferences preferences;
    app::text::CurrentLanguage language{preferences, texts};
    app::Background background;
    shell::UiContext ui{current, clock, language, background};
    QWidget form;
    // Context of the tests' own connections: gone before the form, whose
    // going moves the focus and so still makes fields report.
    QObject scope;
};

// A bill of the given type on a fixed date. The cheque test expects that same date back as the
// cheque's date.
app::sale::SaleState bill(DocType type = DocType::Sale) {
    app::sale::SaleState s;
    s.type = type;
    s.date = "2026-12-14";
    return s;
}

// What the panel last told the screen.
struct Told {
    Pay pay = Pay::Cash;
    app::sale::SplitAmounts split;
    std::optional<Paise> tendered;
    // Counts the reports received, so a test can tell whether the panel spoke at all.
    int times = 0;
};

using PaymentPanelTest = PanelTest;

// With a total of 25000 paise the whole ₹250 starts in cash and UPI and card start at 0. The rest
// is therefore 25000 − 25000 = 0, shown as udhaar because a party is set.
TEST_F(PaymentPanelTest, SplitStartsWithTheWholeBillInCashAndShowsTheRest) {
    auto* panel = place(new PaymentPanel(ui));
    Told told;
    QObject::connect(panel, &PaymentPanel::paymentChanged, &scope, [&](Pay p, app::sale::SplitAmounts s,
                                                               app::sale::ChequeDetails, std::optional<Paise> t) {
        told = {p, s, t, told.times + 1};
    });
    // The final argument names the party, and `true` says the bill has one.
    panel->setBill(bill(), Paise{25000}, true, "Meena");
    panel->toggleSplit();
    EXPECT_EQ(told.pay, Pay::Split);
    EXPECT_EQ(told.split, (app::sale::SplitAmounts{Paise{25000}, Paise{0}, Paise{0}}));
    EXPECT_EQ(find<QLineEdit>("splitCashInput")->text(), "250");
    EXPECT_EQ(find<QLineEdit>("splitUpiInput")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("splitCardInput")->text(), "0");
    EXPECT_EQ(labelText("splitRest"), "Rest as udhaar: ₹0");

    // Pressing the active toggle again goes back to cash.
    panel->toggleSplit();
    EXPECT_EQ(told.pay, Pay::Cash);
    EXPECT_FALSE(shown("splitBox"));
}

// The bill is 50000 paise in every case, and each panel lives on the stack without being placed,
// so only texts and the tone property are checked.
TEST_F(PaymentPanelTest, RestLineOfASplit) {
    struct Case {
        const char* name;
        bool party;
        std::int64_t cash, upi;
        const char* rest;
        const char* tone;
    };
    // Party: 20000 + 10000 leaves 20000, which is ₹200 of udhaar with no tone. Walk-in with the
    // same amounts: ₹200 still to take, tone warning. Walk-in 40000 + 10000 is exactly 50000, so
    // ₹0. Party 40000 + 20000 is 60000, which is ₹100 over the bill, tone bad.
    const Case cases[] = {
        {"party pays part", true, 20000, 10000, "Rest as udhaar: ₹200", ""},
        {"walk-in pays part", false, 20000, 10000, "Still to take: ₹200", "warning"},
        {"walk-in pays all", false, 40000, 10000, "Still to take: ₹0", ""},
        {"more than the bill", true, 40000, 20000, "That is ₹100 more than the bill", "bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentPanel panel(ui);
        auto state = bill();
        state.pay = Pay::Split;
        state.split = {Paise{c.cash}, Paise{c.upi}, Paise{0}};
        panel.setBill(state, Paise{50000}, c.party, c.party ? "Meena" : "");
        EXPECT_EQ(panel.findChild<QLineEdit*>("splitCardInput")->text(), "0");
        auto* rest = panel.findChild<QLabel*>("splitRest");
        EXPECT_EQ(rest->text(), c.rest);
        EXPECT_EQ(rest->property("tone").toString(), c.tone);
    }
}

// A total of 43100 paise gives the placeholder ₹431. Typing 500 is reported as 50000 paise, and
// the change is 50000 − 43100 = 6900, shown as ₹69. Typing 400, which is less than the bill, hides
// the change line.
TEST_F(PaymentPanelTest, ChangeToGiveFromWhatTheCustomerGave) {
    auto* panel = place(new PaymentPanel(ui));
    std::optional<Paise> tendered;
    QObject::connect(panel, &PaymentPanel::paymentChanged, &scope, [&](Pay, app::sale::SplitAmounts, app::sale::ChequeDetails, std::optional<Paise> t) { tendered = t; });
    panel->setBill(bill(), Paise{43100}, false, "");
    EXPECT_EQ(find<QLineEdit>("customerGaveInput")->placeholderText(), "₹431");

    type("customerGaveInput", "500");
    EXPECT_EQ(tendered, Paise{50000});
    EXPECT_TRUE(shown("giveBack"));
    EXPECT_EQ(labelText("giveBack"), "Give back ₹69");

    type("customerGaveInput", "400");
    EXPECT_FALSE(shown("giveBack"));
}

// Every report goes straight back into setBill, as on the bill screen. Text that does not read yet
// ("1,2") or an expression ("100+50") must stay as typed, not be overwritten by the echoed state.
TEST_F(PaymentPanelTest, TypedAmountsSurviveTheBillComingBack) {
    auto* panel = place(new PaymentPanel(ui));
    auto state = bill();
    panel->setBill(state, Paise{50000}, true, "Meena");
    QObject::connect(panel, &PaymentPanel::paymentChanged, &scope, [&](Pay p, app::sale::SplitAmounts s, app::sale::ChequeDetails c, std::optional<Paise> t) {
                         state.pay = p;
                         state.split = s;
                         state.cheque = c;
                         state.tendered = t;
                         // The screen hands every change straight back, as the bill screen does.
                         panel->setBill(state, Paise{50000}, true, "Meena");
                     });
    panel->toggleSplit();
    type("splitUpiInput", "1,2");
    EXPECT_EQ(find<QLineEdit>("splitUpiInput")->text(), "1,2");
    type("splitUpiInput", "100+50");
    EXPECT_EQ(find<QLineEdit>("splitUpiInput")->text(), "100+50");
    // Enter takes the expression: 100 + 50 is ₹150, which is 15000 paise.
    QTest::keyClick(find<QLineEdit>("splitUpiInput"), Qt::Key_Return);
    EXPECT_EQ(state.split.upi, Paise{15000});

    // A different payment in the state does replace what is shown.
    state.split = {Paise{10000}, Paise{0}, Paise{0}};
    panel->setBill(state, Paise{50000}, true, "Meena");
    EXPECT_EQ(find<QLineEdit>("splitUpiInput")->text(), "0");
}

// A quotation shows the no-money line, hides the heading, and ignores a request to pay by udhaar
// without reporting anything. A credit note does take money and asks how it goes back.
TEST_F(PaymentPanelTest, DocumentsThatTakeNoMoney) {
    auto* panel = place(new PaymentPanel(ui));
    QSignalSpy told(panel, &PaymentPanel::paymentChanged);
    panel->setBill(bill(DocType::Quotation), Paise{50000}, true, "Meena");
    EXPECT_TRUE(shown("noMoney"));
    EXPECT_EQ(labelText("noMoney"), "No money is taken on a quotation");
    EXPECT_FALSE(find<QLabel>("payHeading")->isVisible());
    panel->payUdhaar();
    EXPECT_EQ(told.count(), 0);

    panel->setBill(bill(DocType::CreditNote), Paise{50000}, true, "Meena");
    EXPECT_FALSE(shown("noMoney"));
    EXPECT_EQ(labelText("payHeading"), "How does the money go back?");
}

// Without a party the udhaar note asks for a customer. With a party and the state already on
// credit, the note shows 50000 paise as ₹500 going to that party.
TEST_F(PaymentPanelTest, UdhaarAndChequeTexts) {
    auto* panel = place(new PaymentPanel(ui));
    auto state = bill();
    app::sale::ChequeDetails cheque;
    QObject::connect(panel, &PaymentPanel::paymentChanged, &scope, [&](Pay, app::sale::SplitAmounts, app::sale::ChequeDetails c, std::optional<Paise>) { cheque = c; });
    panel->setBill(state, Paise{50000}, false, "");
    panel->payUdhaar();
    EXPECT_EQ(labelText("udhaarNote"), "Pick a customer to give udhaar");
    panel->setBill(state, Paise{50000}, true, "Meena");
    state.pay = Pay::Credit;
    panel->setBill(state, Paise{50000}, true, "Meena");
    EXPECT_EQ(labelText("udhaarNote"), "₹500 goes into Meena's udhaar");

    // A cheque starts dated the bill's day.
    panel->toggleCheque();
    EXPECT_TRUE(shown("chequeBox"));
    EXPECT_EQ(cheque.date, "2026-12-14");
    type("chequeNumber", "004512");
    EXPECT_EQ(cheque.number, "004512");
}

using TotalsPanelTest = PanelTest;

// An amount of 5000 paise shows as 50. Switching to percent reports 0. Typing 10 reports 1000, the
// percent held in basis points (10 × 100). Switching back to amount reports 0 again and empties
// the amount input.
TEST_F(TotalsPanelTest, PercentDiscountIsHeldInBasisPointsAndSwitchingStartsAtZero) {
    auto* panel = place(new TotalsPanel(ui));
    std::vector<std::pair<DiscountKind, std::int64_t>> told;
    QObject::connect(panel, &TotalsPanel::discountChanged, &scope, [&](DiscountKind k, std::int64_t v) { told.emplace_back(k, v); });
    panel->setDiscount(DiscountKind::Amount, 5000);
    EXPECT_EQ(find<QLineEdit>("discountAmountInput")->text(), "50");

    QTest::mouseClick(find<QAbstractButton>("discountKind-percent"), Qt::LeftButton);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::pair(DiscountKind::Percent, std::int64_t{0}));
    panel->focusDiscount();
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>("discountPercentInput"));
    QTest::keyClicks(QApplication::focusWidget(), "10");
    EXPECT_EQ(told.back(), std::pair(DiscountKind::Percent, std::int64_t{1000}));

    QTest::mouseClick(find<QAbstractButton>("discountKind-amount"), Qt::LeftButton);
    EXPECT_EQ(told.back(), std::pair(DiscountKind::Amount, std::int64_t{0}));
    EXPECT_EQ(find<QLineEdit>("discountAmountInput")->text(), "");
}

// From these figures: a discount of 5000 paise shows as −₹50 with a minus sign, not a hyphen; a
// round off of −40 paise shows as −₹0.40; a total of 100000 shows as ₹1,000 with a separator; a
// shared rate of 500 basis points shows as 5%.
TEST_F(TotalsPanelTest, FiguresAndTheirLabels) {
    auto* panel = place(new TotalsPanel(ui));
    app::sale::BillTotals t;
    t.itemCount = 3;
    t.gross = Paise{105000};
    t.discount = Paise{5000};
    t.hasTax = true;
    t.gst = Paise{4762};
    t.sharedGstRate = app::BasisPoints{500};
    t.roundOff = Paise{-40};
    t.total = Paise{100000};
    app::sale::CarriedOffer offer;
    offer.offer.name = "Diwali 5% off";
    offer.offer.discount = Paise{2500};
    t.offers = {offer};
    // One free-goods line: a quantity of 1000 milli-units is shown as 1 pcs.
    panel->setTotals(t, DocType::Sale, true, {{"Buy 2 get 1", "Bath soap", "pcs", 0, app::MilliQty{1000}}});
    EXPECT_EQ(labelText("itemsTotalLabel"), "Items total (3 items)");
    EXPECT_EQ(labelText("billDiscountFigure"), "−₹50");
    EXPECT_EQ(labelText("offer0Label"), "Diwali 5% off");
    EXPECT_EQ(labelText("free0"), "Buy 2 get 1: 1 pcs Bath soap free");
    EXPECT_EQ(labelText("taxTotalLabel"), "CGST + SGST (5%)");
    EXPECT_EQ(labelText("roundOffFigure"), "−₹0.40");
    EXPECT_EQ(labelText("billTotalFigure"), "₹1,000");
    EXPECT_TRUE(shown("gstIncluded"));

    // An inter-state return with no discount, no offer and no round off.
    t.discount = Paise{0};
    t.offers.clear();
    t.interState = true;
    t.roundOff = Paise{0};
    panel->setTotals(t, DocType::CreditNote, false);
    EXPECT_FALSE(shown("billDiscount"));
    EXPECT_FALSE(find<QWidget>("offer0")->isVisible());
    EXPECT_FALSE(shown("free0"));
    EXPECT_EQ(labelText("taxTotalLabel"), "IGST");
    EXPECT_FALSE(shown("roundOff"));
    EXPECT_EQ(labelText("billTotalLabel"), "To return");
    EXPECT_FALSE(shown("gstIncluded"));

    // The coupon box only while an active offer has a code.
    EXPECT_FALSE(shown("couponRow"));
    // The coupon row shows only after setCoupon says an offer with a code is active, and typing in
    // it reports the code.
    QSignalSpy coupon(panel, &TotalsPanel::couponChanged);
    panel->setCoupon(true, "");
    EXPECT_TRUE(shown("couponRow"));
    type("coupon", "DIWALI");
    EXPECT_EQ(coupon.last().at(0).toString(), "DIWALI");
}

using DetailsPanelTest = PanelTest;

// Custom fields with ids 7 and 9 become inputs named custom-7 and custom-9. Commission shows only
// for a sale with the commission switch on, and delivery only for a delivery challan.
TEST_F(DetailsPanelTest, SectionsFollowTheSwitchesAndEnterWalksTheInputs) {
    auto* panel = place(new DetailsPanel(ui));
    const std::vector<app::sale::CustomBillField> fields{
        {7, "Site", app::sale::CustomFieldKind::Text, true}, {9, "Bags", app::sale::CustomFieldKind::Number, true}};
    panel->setFields(fields, {{"commission", true}}, DocType::Sale);
    EXPECT_TRUE(shown("commissionBox"));
    EXPECT_FALSE(shown("deliveryBox"));
    panel->setFields(fields, {}, DocType::DeliveryChallan);
    EXPECT_FALSE(shown("commissionBox"));
    EXPECT_TRUE(shown("deliveryBox"));

    app::sale::Extras told;
    QObject::connect(panel, &DetailsPanel::extrasChanged, &scope, [&](const app::sale::Extras& e) { told = e; });
    panel->open();
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>("billNote"));
    QTest::keyClicks(QApplication::focusWidget(), "Handle with care");
    // Enter walks the inputs in this order. The check also accepts a focused child whose parent
    // carries the name, for inputs made of more than one widget.
    for (const char* next : {"deliverTo", "deliveryVehicle", "custom-7", "custom-9"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const auto* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->objectName() == next || focus->parentWidget()->objectName() == next) << next;
    }
    // The number field reports "12.50" as 12.5. The text field custom-7 was left empty and does
    // not appear in the reported map.
    QTest::keyClicks(QApplication::focusWidget(), "12.50");
    EXPECT_EQ(told.note, "Handle with care");
    EXPECT_EQ(told.custom, (std::map<std::string, std::string>{{"9", "12.5"}}));

    // The bill's own extras come back without being echoed.
    QSignalSpy echoed(panel, &DetailsPanel::extrasChanged);
    app::sale::Extras saved;
    saved.custom = {{"7", "Ward 4"}};
    panel->setExtras(saved);
    EXPECT_EQ(echoed.count(), 0);
    EXPECT_EQ(find<QLineEdit>("custom-7")->text(), "Ward 4");
    EXPECT_EQ(find<QLineEdit>("billNote")->text(), "");
}

using ResumePromptTest = PanelTest;

TEST_F(ResumePromptTest, WordedFromTheTextsOfTheLanguage) {
    app::sale::SalePayload payload;
    payload.state.partyName = "Meena Stores";
    payload.state.lines.resize(3);
    payload.total = Paise{45000};
    struct Case {
        app::text::Language language;
        const char* title;
        const char* body;
    };
    // The body is "who, count, total": 3 lines and 45000 paise give "3 items, ₹450" in each
    // language's words.
    const Case cases[] = {
        {app::text::Language::En, "Continue your unfinished bill?", "Meena Stores, 3 items, ₹450"},
        {app::text::Language::Hi, "आपका अधूरा बिल, जारी रखें?", "Meena Stores, 3 सामान, ₹450"},
        {app::text::Language::Hinglish, "Aapka adhoora bill, jaari rakhein?", "Meena Stores, 3 saamaan, ₹450"},
    };
    for (const auto& c : cases) {
        language.set(c.language);
        const auto q = resumeQuestion(ui, payload);
        EXPECT_EQ(q.title, QString::fromUtf8(c.title));
        EXPECT_EQ(q.body, QString::fromUtf8(c.body));
    }
    language.set(app::text::Language::Hi);
    EXPECT_EQ(resumeQuestion(ui, payload).yes, "हाँ, जारी रखें");
    EXPECT_EQ(resumeQuestion(ui, payload).no, "नहीं, नया शुरू करें");

    // Who: the walk-in name, else the words for a walk-in customer.
    payload.state.partyName.clear();
    // The walk-in name is trimmed, and a single line uses the singular word. With no name at all,
    // the words for a walk-in customer are used.
    payload.state.walkInName = "  Ravi ";
    payload.state.lines.resize(1);
    EXPECT_EQ(resumeQuestion(ui, payload).body, "Ravi, 1 सामान, ₹450");
    payload.state.walkInName.clear();
    language.set(app::text::Language::En);
    EXPECT_EQ(resumeQuestion(ui, payload).body, "Walk-in customer, 1 item, ₹450");
}


// Signing in to a shop with a half-made bill starts on the bill screen, which
// then asks about it; with none, Home as always.
TEST(ResumeAtStart, SigningInWithAnUnfinishedBillOpensTheBillScreen) {
    tarlo::test::TestProgram t;
    // The bill route only needs to exist and be recognisable, because the test checks the route
    // reached, not the screen's content.
    t.program->registry.addScreen("sale.bill", [](const shell::ScreenContext&, const shell::NavEntry&) -> QWidget* {
        auto* w = new QWidget;
        w->setObjectName("billScreen");
        return w;
    });
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    ASSERT_EQ(t.page(), "frame");
    // Gives the shell time to settle before the starting route is checked.
    QTest::qWait(200);
    EXPECT_EQ(t.shell().navigator().current().route, "home");

    // The draft goes into the open book inside a transaction, using the program's clock.
    t.onBook([&](app::db::Session& s) {
        app::sale::SalePayload payload;
        payload.state.walkInName = "Ravi";
        payload.state.lines.resize(1);
        payload.state.lines[0].name = "Sugar";
        payload.total = Paise{4500};
        s.transaction([&](app::db::Tx& tx) {
            app::sale::writeDraft(tx, app::sale::saleDraftRecord("sale:left1", payload), t.clock);
        });
        return 0;
    });
    bool left = false;
    // Leaving the book must finish, and the lifecycle must stop being busy, before the shop's
    // start page is asked for again.
    t.program->lifecycle.leave([&](std::exception_ptr) { left = true; });
    t.shell().refreshPhase();
    ASSERT_TRUE(tarlo::test::waitFor([&] { return left && !t.program->lifecycle.busy(); }));
    t.shell().refreshPhase();
    auto* practice = t.find<QWidget>("practiceCard");
    ASSERT_NE(practice, nullptr);
    QTest::mouseClick(practice, Qt::LeftButton);
    ASSERT_TRUE(t.waitForPage("pinScreen", 30000));
    t.typePin(app::books::kPracticeOwnerPin);
    EXPECT_TRUE(tarlo::test::waitFor([&] { return t.shell().navigator().current().route == "sale.bill"; }));
}

}  // namespace
}  // namespace features::sale
