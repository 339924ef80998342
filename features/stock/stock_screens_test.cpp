#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/books/lifecycle.h"
#include "app/stock/items.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::stock {
namespace {

// The program signed in to the practice shop as its owner.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    shell::Navigator& nav() { return shell().navigator(); }
    shell::UndoToast* toast() { return shell().findChild<shell::UndoToast*>("undoToast"); }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus(), static_cast<Qt::Key>(k), m);
    }
    // The form, loaded, with the focus on the name.
    QLineEdit* openForm(nlohmann::json params = nlohmann::json::object()) {
        go("stock.edit", std::move(params));
        auto* name = find<QLineEdit>("itemName");
        if (!name || !QTest::qWaitFor([&] { return focus() == name; }, 5000)) return nullptr;
        return name;
    }
    std::int64_t addItem(const char* name, std::int64_t saleRate, const char* barcode = "") {
        return onBook([&](app::db::Session& s) {
            auto form = app::stock::newItemForm(s);
            form.name = name;
            form.saleRate = app::Paise{saleRate};
            form.barcode = barcode;
            return s.transaction([&](app::db::Tx& tx) {
                return app::stock::saveItem(tx, form, std::nullopt, 1, clock).itemId;
            });
        });
    }
    std::int64_t itemValue(const std::string& column, const std::string& name) {
        return count("SELECT " + column + " FROM items WHERE name = '" + name + "'");
    }
    QString message() {
        auto* line = shell().findChild<QLabel*>("itemFormMessage");
        return line && line->isVisible() ? line->text() : QString();
    }
};

// Name, Enter through the fields, a buying rate that becomes the opening
// rate, an opening stock, Ctrl+A: saved, the item page in the form's place;
// Ctrl+Z sends the new item to the trash and goes back.
TEST(StockScreens, NewItemByKeysAndItsUndo) {
    Program p;
    const auto start = p.nav().current().route;
    auto* name = p.openForm();
    ASSERT_NE(name, nullptr);
    const auto from = p.nav().depth();
    QTest::keyClicks(name, "Sugar");
    const auto enterUntil = [&](const char* field) {
        for (int i = 0; i < 30; ++i) {
            auto* f = p.shell().findChild<shell::NumberField*>(field);
            if (f && f->isAncestorOf(p.focus())) return true;
            p.key(Qt::Key_Return);
        }
        return false;
    };
    ASSERT_TRUE(enterUntil("saleRate"));
    QTest::keyClicks(p.focus(), "45");
    p.key(Qt::Key_Return);
    QTest::keyClicks(p.focus(), "40");  // the buying rate
    ASSERT_TRUE(enterUntil("openingStock"));
    QTest::keyClicks(p.focus(), "10");
    p.key(Qt::Key_Return);
    EXPECT_EQ(qobject_cast<QLineEdit*>(p.focus())->text(), "40");  // bought at: the buying rate
    p.key(Qt::Key_A, Qt::ControlModifier);

    ASSERT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == "stock.item"; }, 5000));
    const auto id = p.itemValue("id", "Sugar");
    EXPECT_EQ(p.nav().current().params.value("itemId", 0), id);
    EXPECT_EQ(p.nav().depth(), from);  // in place of the form
    EXPECT_EQ(p.itemValue("sale_rate", "Sugar"), 4500);
    EXPECT_EQ(p.itemValue("purchase_rate", "Sugar"), 4000);
    EXPECT_EQ(p.itemValue("opening_stock", "Sugar"), 10000);
    EXPECT_EQ(p.itemValue("opening_value", "Sugar"), 40000);
    EXPECT_EQ(p.itemValue("gst_rate", "Sugar"), 0);
    EXPECT_EQ(p.itemValue("price_inclusive", "Sugar"), 1);
    EXPECT_EQ(p.count("SELECT count(*) FROM items i JOIN units u ON u.id = i.unit_id "
                      "WHERE i.name = 'Sugar' AND u.code = 'pcs' AND i.deleted_at IS NULL"),
              1);

    ASSERT_TRUE(p.toast()->isOpen());
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == start; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM items WHERE name = 'Sugar' AND deleted_at IS NULL"), 0);
}

// No name: refused in words, the focus back on the name, nothing written.
// Typed data is not lost by Esc: Stay keeps the form, Leave goes.
TEST(StockScreens, EmptyNameIsRefusedAndTypedDataIsKept) {
    Program p;
    const auto start = p.nav().current().route;
    auto* name = p.openForm();
    ASSERT_NE(name, nullptr);
    const auto before = p.count("SELECT count(*) FROM items");
    auto* hindi = p.shell().findChild<QLineEdit*>("itemNameLocal");
    hindi->setFocus();
    QTest::keyClicks(hindi, "cheeni");
    p.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p.message(), "Type the item name.");
    EXPECT_EQ(p.focus(), name);
    QTest::qWait(200);
    EXPECT_EQ(p.count("SELECT count(*) FROM items"), before);

    // Esc on the question answers Stay; Enter takes its default, Leave.
    for (const auto answer : {Qt::Key_Escape, Qt::Key_Return}) {
        QString asked;
        QTimer::singleShot(100, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->objectName();
                QTest::keyClick(box, answer);
            }
        });
        p.key(Qt::Key_Escape);
        QApplication::setActiveWindow(&p.program->window);  // the offscreen window is not given it back
        EXPECT_EQ(asked, "leaveItemForm");
        EXPECT_EQ(p.nav().current().route, answer == Qt::Key_Escape ? "stock.edit" : start);
        if (answer == Qt::Key_Escape) {
            EXPECT_EQ(p.focus(), name);
        }
    }
}

// An edit saves over the item; Ctrl+Z puts the old rate back.
TEST(StockScreens, EditAndUndoRestoresTheRate) {
    Program p;
    const auto id = p.addItem("Tea", 5000);
    ASSERT_NE(p.openForm({{"itemId", id}}), nullptr);
    EXPECT_EQ(p.shell().findChild<QLabel*>("itemFormStatus")->isVisible(), false);
    EXPECT_EQ(p.shell().findChild<QLabel*>("screenTitle")->text(), "Change item");
    auto* sale = p.find<shell::NumberField>("saleRate");
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->input()->text(), "50");
    sale->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(p.focus(), "55");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.itemValue("sale_rate", "Tea") == 5500; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == "stock.item"; }, 5000));

    ASSERT_TRUE(p.toast()->isOpen());
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.itemValue("sale_rate", "Tea") == 5000; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM items WHERE name = 'Tea' AND deleted_at IS NULL"), 1);
}

// A barcode another item has is refused in the user's words; the form stays
// and can be saved again. An item that is gone says so, with a way back.
TEST(StockScreens, DuplicateBarcodeAndGoneItem) {
    Program p;
    p.addItem("Salt", 2000, "8901234567890");
    auto* name = p.openForm();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "Rock salt");
    auto* barcode = p.shell().findChild<QLineEdit*>("barcode");
    barcode->setFocus();
    QTest::keyClicks(barcode, " 8901234567890 ");
    EXPECT_EQ(barcode->text(), "8901234567890");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.message().isEmpty(); }, 5000));
    EXPECT_EQ(p.message(), "Another item already has this barcode.");
    EXPECT_TRUE(p.shell().findChild<QPushButton*>("saveItem")->isEnabled());
    EXPECT_EQ(p.nav().current().route, "stock.edit");
    EXPECT_EQ(p.count("SELECT count(*) FROM items WHERE name = 'Rock salt'"), 0);

    barcode->clear();
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == "stock.item"; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM items WHERE name = 'Rock salt' AND coalesce(barcode, '') = ''"), 1);

    p.go("stock.edit", {{"itemId", 999999}});
    auto* status = p.find<QLabel>("itemFormStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "This item is not there any more.");
    auto* back = p.find<QPushButton>("itemGoneBack");
    ASSERT_NE(back, nullptr);
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(p.nav().current().route, "stock.item");
}

}  // namespace
}  // namespace features::stock
