#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/books/lifecycle.h"
#include "app/company/settings.h"
#include "app/stock/items.h"
#include "features/stock/offer_dialog.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/picker_box.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::stock {
namespace {

// The program signed in to the practice shop as its owner, on the offers screen.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
        // These tests count sections and cards, so they start from a shop
        // without the practice shop's own offer.
        onBook([](app::db::Session& s) { s.execute("DELETE FROM offers"); });
    }
    shell::UndoToast* toast() { return shell().findChild<shell::UndoToast*>("undoToast"); }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus() ? focus() : static_cast<QWidget*>(&shell()), static_cast<Qt::Key>(k), m);
    }
    std::int64_t addItem(const char* name) {
        return onBook([&](app::db::Session& s) {
            auto form = app::stock::newItemForm(s);
            form.name = name;
            return s.transaction([&](app::db::Tx& tx) {
                return app::stock::saveItem(tx, form, std::nullopt, 1, clock).itemId;
            });
        });
    }
    // The dialog from Alt+N, with the focus on the name.
    OfferDialog* newOffer() {
        if (!find<QPushButton>("newOffer")) return nullptr;
        key(Qt::Key_N, Qt::AltModifier);
        auto* dialog = find<OfferDialog>("offerDialog");
        auto* name = dialog ? dialog->findChild<QLineEdit*>("offerName") : nullptr;
        if (!name || !QTest::qWaitFor([&] { return focus() == name; }, 5000)) return nullptr;
        return dialog;
    }
    // Tab onto a control of the dialog and press a key on it.
    void press(QWidget* dialog, const char* name, int k) {
        auto* w = dialog->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        w->setFocus();
        key(k);
    }
    QString text(const QString& label) {
        auto* l = shell().findChild<QLabel*>(label);
        return l && l->isVisible() ? l->text() : QString();
    }
    // The offscreen platform has no window manager to give the window back its keys.
    bool dialogGone() {
        const bool gone = QTest::qWaitFor([&] { return !shell().findChild<OfferDialog*>("offerDialog"); }, 5000);
        QApplication::setActiveWindow(&program->window);
        return gone;
    }
};

// Alt+N, name, kind and item by keys, Ctrl+A: the offer runs now. Its switch
// puts it under "off or over"; delete and undo bring it back.
TEST(OffersScreen, BuyTwoGetOneByKeysThenSwitchOffDeleteAndUndo) {
    Program p;
    const auto kesar = p.addItem("Kesar Soap");
    p.go("stock.offers");
    auto* dialog = p.newOffer();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(p.focus(), "Buy 2 get 1");
    p.press(dialog, "offerKind-free_item", Qt::Key_Return);
    // Picking the kind moves on to how many, which starts at one unit.
    auto* freeQty = dialog->findChild<shell::NumberField*>("offerFreeQty");
    ASSERT_TRUE(QTest::qWaitFor([&] { return freeQty->isAncestorOf(p.focus()); }, 2000));
    EXPECT_EQ(freeQty->count(), 1000);
    p.press(dialog, "offerScope-item", Qt::Key_Return);
    auto* picker = dialog->findChild<shell::PickerBox*>("offerItemPicker");
    ASSERT_TRUE(picker->isVisible());
    // The items come to the picker from the book.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->rowCount() > 0; }, 5000));
    picker->setFocus();
    QTest::keyClicks(p.focus(), "Kesar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isListOpen(); }, 2000));
    p.key(Qt::Key_Return);
    EXPECT_EQ(dialog->findChild<QLabel*>("offerItemPicked")->text(), "Kesar Soap");
    dialog->findChild<shell::NumberField*>("offerMinQty")->input()->setFocus();
    QTest::keyClicks(p.focus(), "2");
    p.key(Qt::Key_A, Qt::ControlModifier);

    ASSERT_TRUE(p.dialogGone());
    ASSERT_EQ(p.count("SELECT count(*) FROM offers WHERE name = 'Buy 2 get 1' AND deleted_at IS NULL"), 1);
    const auto id = p.count("SELECT id FROM offers WHERE name = 'Buy 2 get 1'");
    EXPECT_EQ(p.count("SELECT count(*) FROM offers WHERE id = " + std::to_string(id) +
                      " AND kind = 'free_item' AND value = 1000 AND min_qty = 2000 AND is_active = 1"
                      " AND item_id = " + std::to_string(kesar) + " AND free_item_id = " + std::to_string(kesar)),
              1);
    ASSERT_TRUE(p.toast()->isOpen());

    const QString sid = QString::number(id);
    auto* card = p.find<QWidget>(("offerCard-" + sid).toUtf8().constData());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(p.text("offersRunning").startsWith("1 "));
    EXPECT_TRUE(p.text("offerSummary-" + sid).contains("Kesar Soap"));

    auto* on = p.find<QCheckBox>(("offerOn-" + sid).toUtf8().constData());
    ASSERT_NE(on, nullptr);
    on->setFocus();
    p.key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.text("offersOver").startsWith("1 "); }, 5000));
    EXPECT_EQ(p.count("SELECT is_active FROM offers WHERE id = " + sid.toStdString()), 0);
    EXPECT_TRUE(p.text("offersRunning").isEmpty());

    auto* del = p.find<QPushButton>(("offerDelete-" + sid).toUtf8().constData());
    ASSERT_NE(del, nullptr);
    del->setFocus();
    tarlo::test::acceptMessageBoxes(1);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.count("SELECT deleted_at IS NOT NULL FROM offers WHERE id = " + sid.toStdString()) == 1; },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shell().findChild<QWidget*>("offersEmpty")->isVisible(); }, 5000));
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.text("offersOver").startsWith("1 "); }, 5000));
    EXPECT_EQ(p.toast()->state(), shell::UndoState::Undone);
}

// Refusals stay in the dialog: 150% is flagged as it is typed and refused, a
// coupon another offer holds is named; nothing is written.
TEST(OffersScreen, RefusedSavesKeepTheDialogOpen) {
    Program p;
    p.onBook([&](app::db::Session& s) {
        app::stock::OfferFields f = app::stock::newOfferFields("2026-12-14");
        f.name = "Regulars";
        f.couponCode = "REG10";
        return s.transaction([&](app::db::Tx& tx) { return app::stock::saveOffer(tx, f, std::nullopt, 1, p.clock); });
    });
    p.go("stock.offers");
    auto* dialog = p.newOffer();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(p.focus(), "Diwali");
    auto* percent = dialog->findChild<shell::NumberField*>("offerPercent");
    percent->input()->setFocus();
    percent->input()->selectAll();
    QTest::keyClicks(p.focus(), "150");
    const QString tooHigh = p.shell().findChild<QLabel*>("offerMessage")->text();
    EXPECT_FALSE(tooHigh.isEmpty());
    p.key(Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(300);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(p.text("offerMessage"), tooHigh);

    percent->input()->setFocus();
    percent->input()->selectAll();
    QTest::keyClicks(p.focus(), "10");
    EXPECT_TRUE(p.text("offerMessage").isEmpty());
    auto* coupon = dialog->findChild<QLineEdit*>("offerCoupon");
    coupon->setFocus();
    QTest::keyClicks(coupon, "reg 10");
    EXPECT_EQ(coupon->text(), "REG10");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.text("offerMessage").isEmpty(); }, 5000));
    EXPECT_EQ(p.text("offerMessage"), "Another offer already uses this coupon code.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(p.count("SELECT count(*) FROM offers"), 1);
}

// Without the shop's switch the screen says so, and the owner turns it on there.
TEST(OffersScreen, SwitchedOffUntilTheOwnerTurnsItOn) {
    Program p;
    p.onBook([&](app::db::Session& s) { app::company::setSwitch(s, "offers", false, p.clock); });
    p.go("stock.offers");
    auto* turnOn = p.find<QPushButton>("offersTurnOn");
    ASSERT_NE(turnOn, nullptr);
    EXPECT_FALSE(p.shell().findChild<QPushButton*>("newOffer")->isVisible());
    turnOn->setFocus();
    p.key(Qt::Key_Return);
    EXPECT_NE(p.find<QPushButton>("newOffer"), nullptr);
    EXPECT_FALSE(p.shell().findChild<QWidget*>("offersOff")->isVisible());
}

}  // namespace
}  // namespace features::stock
