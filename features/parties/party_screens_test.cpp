#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <memory>

#include "app/books/lifecycle.h"
#include "app/parties/parties.h"
#include "features/parties/party_picker.h"
#include "features/parties/routes.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/picker_box.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::parties {
namespace {

constexpr const char* kMaharashtraGstin = "27AAPFU0939F1ZV";

// The program signed in to the practice shop as its owner.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    shell::Navigator& nav() { return shell().navigator(); }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus(), static_cast<Qt::Key>(k), m);
    }
    // Any text, Devanagari included, one character at a time as a keyboard sends it.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The form, loaded, with the focus on the name.
    QLineEdit* openForm(nlohmann::json params = nlohmann::json::object()) {
        go("parties.edit", std::move(params));
        auto* name = find<QLineEdit>("partyName");
        if (!name || !QTest::qWaitFor([&] { return focus() == name; }, 5000)) return nullptr;
        return name;
    }
    // Enter until the focus is in the named field.
    bool enterUntil(const char* field) {
        for (int i = 0; i < 40; ++i) {
            if (focus() && focus()->objectName() == field) return true;
            key(Qt::Key_Return);
        }
        return false;
    }
    template <class W>
    W* child(const char* name) {
        return shell().findChild<W*>(name);
    }
    QString text(const std::string& sql) {
        return QString::fromStdString(onBook([sql](app::db::Session& s) { return s.select(sql)[0].at(0).textOr(""); }));
    }
    QString message() {
        auto* line = child<QLabel>("partyFormMessage");
        return line && line->isVisible() ? line->text() : QString();
    }
    shell::ScreenContext context() {
        return {{program->current, clock, program->language, program->background},
                nav(),
                program->registry,
                "",
                program->lifecycle.user()};
    }
};

// A new customer typed by keys: both names, a PIN that fills the district
// and state, Ctrl+A; the party, its ledger among the debtors and its default
// address are in the book. The picker then finds it by either spelling, and
// a supplier picker makes a supplier of a typed name with Alt+C.
TEST(PartyScreens, NewPartyByKeysIsFoundInThePicker) {
    Program p;
    auto* name = p.openForm();
    ASSERT_NE(name, nullptr);
    p.type("Sharma Kirana");
    p.key(Qt::Key_Return);
    EXPECT_EQ(p.focus()->objectName(), "partyNameLocal");
    p.type(QString::fromUtf8("शर्मा किराना"));
    ASSERT_TRUE(p.enterUntil("pinCode"));
    p.type("422005");
    auto* district = p.child<QLineEdit>("addressDistrict");
    ASSERT_TRUE(QTest::qWaitFor([&] { return district->text() == "Nashik"; }, 5000));
    EXPECT_EQ(p.child<QLineEdit>("addressCity")->text(), "Nashik");
    EXPECT_EQ(p.child<QComboBox>("addressState")->currentData().toString(), "27");
    EXPECT_EQ(p.child<QLabel>("pinStatus")->text(), "Nashik, Maharashtra");
    EXPECT_EQ(p.shell().findChildren<QPushButton*>("pinArea").size(), 3);
    p.key(Qt::Key_A, Qt::ControlModifier);

    // A new party opens on its khata page, in place of the form.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == "parties.page"; }, 5000));
    EXPECT_EQ(p.text("SELECT name_local FROM parties WHERE name = 'Sharma Kirana'"), QString::fromUtf8("शर्मा किराना"));
    EXPECT_EQ(p.text("SELECT state_code FROM parties WHERE name = 'Sharma Kirana'"), "27");
    EXPECT_EQ(p.text("SELECT g.code FROM parties p JOIN ledgers l ON l.id = p.ledger_id "
                     "JOIN ledger_groups g ON g.id = l.group_id WHERE p.name = 'Sharma Kirana'"),
              "sundry_debtors");
    EXPECT_EQ(p.count("SELECT count(*) FROM party_addresses a JOIN parties p ON p.id = a.party_id "
                      "WHERE p.name = 'Sharma Kirana' AND a.pincode = '422005' AND a.district = 'Nashik' "
                      "AND a.city = 'Nashik' AND a.is_default = 1"),
              1);
    const auto id = p.count("SELECT id FROM parties WHERE name = 'Sharma Kirana'");
    ASSERT_TRUE(p.shell().findChild<shell::UndoToast*>("undoToast")->isOpen());

    auto* picker = new PartyPicker(p.context(), {}, p.shell().currentWidget());
    picker->show();
    QSignalSpy picked(picker, &PartyPicker::partyPicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isReady(); }, 5000));
    auto* list = picker->findChild<QListWidget*>("pickerList");
    for (const QString& query : {QString("sharma kirana"), QString::fromUtf8("शर्मा किराना")}) {
        picker->input()->setFocus();
        p.type(query);
        ASSERT_GE(list->count(), 1) << query.toStdString();
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("Sharma Kirana  ·  शर्मा किराना")) << query.toStdString();
        p.key(Qt::Key_Return);
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked.takeFirst().at(0).toLongLong(), id);
    }

    auto* suppliers = new PartyPicker(p.context(), {app::parties::PartyKind::Supplier}, p.shell().currentWidget());
    suppliers->show();
    QSignalSpy made(suppliers, &PartyPicker::partyPicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return suppliers->isReady(); }, 5000));
    suppliers->input()->setFocus();
    p.type("Gupta Traders");
    auto* supplierList = suppliers->findChild<QListWidget*>("pickerList");
    EXPECT_EQ(supplierList->item(supplierList->count() - 1)->text(), QString::fromUtf8("Add “Gupta Traders”"));
    p.key(Qt::Key_C, Qt::AltModifier);
    p.key(Qt::Key_C, Qt::AltModifier);  // once, however often
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() == 1; }, 5000));
    EXPECT_EQ(made.at(0).at(1).toString(), "Gupta Traders");
    EXPECT_EQ(p.count("SELECT count(*) FROM parties WHERE name = 'Gupta Traders' AND kind = 'supplier'"), 1);
    EXPECT_EQ(made.at(0).at(0).toLongLong(), p.count("SELECT id FROM parties WHERE name = 'Gupta Traders'"));
}

// No name: refused in words with the focus back on the name, nothing written.
TEST(PartyScreens, EmptyNameIsRefused) {
    Program p;
    auto* name = p.openForm();
    ASSERT_NE(name, nullptr);
    const auto before = p.count("SELECT count(*) FROM parties");
    p.key(Qt::Key_Return);
    p.type("9822012345");
    p.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p.message(), "Type the party's name.");
    EXPECT_EQ(p.focus(), name);
    QTest::qWait(200);
    EXPECT_EQ(p.count("SELECT count(*) FROM parties"), before);
}

// The GSTIN line under the box as it is typed; a valid one sets the state
// and the PAN, and the state says where it came from.
TEST(PartyScreens, GstinStatusAsTyped) {
    Program p;
    ASSERT_NE(p.openForm(), nullptr);
    auto* gstin = p.child<QLineEdit>("partyGstin");
    auto* status = p.child<QLabel>("gstinStatus");
    struct Case {
        const char* typed;
        const char* shows;
        const char* tone;
    };
    const Case cases[] = {
        {"", "No GSTIN. That is fine for most customers.", "muted"},
        {"27AAPFU0939F1Z", "A GSTIN has 15 letters and numbers. This one has 14.", "bad"},
        {"27 aapfu 0939", "A GSTIN has 15 letters and numbers. This one has 11.", "bad"},
        {"2XAAPFU0939F1ZV", "This does not look like a GSTIN. Check it on the party's bill.", "bad"},
        {"40AAPFU0939F1ZV", "The first two numbers are not a state code. Check them again.", "bad"},
        {"27AAPFU0939F1ZA", "One letter or number is wrong. Check it on the party's bill.", "bad"},
        {"27aapfu0939f1zv", "GSTIN is correct. State: Maharashtra", "good"},
    };
    for (const auto& c : cases) {
        gstin->setFocus();
        gstin->selectAll();
        p.key(Qt::Key_Backspace);
        p.type(c.typed);
        EXPECT_EQ(status->text(), c.shows) << c.typed;
        EXPECT_EQ(status->property("tone").toString(), c.tone) << c.typed;
    }
    EXPECT_EQ(gstin->text(), kMaharashtraGstin);
    EXPECT_EQ(p.child<QComboBox>("partyState")->currentData().toString(), "27");
    EXPECT_EQ(p.child<QLineEdit>("partyPan")->text(), "AAPFU0939F");
    EXPECT_TRUE(p.child<QLabel>("stateHint")->isVisible());
}

// The answer for a PIN typed over arrives after the answer for the new PIN:
// the block keeps the new PIN's place.
TEST(PartyScreens, PinChangedBeforeTheAnswerKeepsTheNewPin) {
    Program p;
    std::promise<void> gate;
    const std::shared_future<void> open = gate.get_future().share();
    // Shared with the lookup thread, which may outlive a failed test's locals.
    auto oldAnswered = std::make_shared<std::atomic<bool>>(false);
    struct Release {
        std::promise<void>& gate;
        bool done = false;
        void operator()() {
            if (!done) gate.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } release{gate};
    registerRoutes(p.program->registry, [open, oldAnswered](std::string_view pin) {
        if (pin == "422005") {
            open.wait();
            auto info = app::parties::lookupPincode(pin);
            *oldAnswered = true;
            return info;
        }
        return app::parties::lookupPincode(pin);
    });
    ASSERT_NE(p.openForm(), nullptr);
    auto* pin = p.child<QLineEdit>("pinCode");
    pin->setFocus();
    p.type("422005");
    EXPECT_EQ(p.child<QLabel>("pinStatus")->text(), "Looking up PIN");
    for (int i = 0; i < 6; ++i) p.key(Qt::Key_Backspace);
    p.type("411001");
    auto* district = p.child<QLineEdit>("addressDistrict");
    ASSERT_TRUE(QTest::qWaitFor([&] { return district->text() == "Pune"; }, 5000));
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return oldAnswered->load(); }, 5000));
    QTest::qWait(300);  // the old answer's turn on the UI thread
    EXPECT_EQ(district->text(), "Pune");
    EXPECT_EQ(p.child<QLabel>("pinStatus")->text(), "Pune, Maharashtra");
    EXPECT_EQ(pin->text(), "411001");
}

// An edit of a party with a GSTIN and two addresses starts from what is
// stored; saving a new name renames the ledger too, and Ctrl+Z puts the old
// name back on both and the addresses as they were.
TEST(PartyScreens, EditThenUndoRestoresTheOldName) {
    Program p;
    const auto id = p.onBook([&](app::db::Session& s) {
        auto f = app::parties::newPartyForm(app::parties::PartyKind::Both);
        f.name = "Mehta Stores";
        f.gstin = kMaharashtraGstin;
        f.addresses = {{0, "Shop", "12 Main Road", "", "Nashik", "Nashik", "27", "422001", true, false},
                       {0, "Godown", "MIDC", "", "Sinnar", "Nashik", "27", "422103", false, true}};
        return s.transaction(
            [&](app::db::Tx& tx) { return app::parties::saveParty(tx, f, std::nullopt, 1, p.clock).partyId; });
    });
    const std::string idText = std::to_string(id);
    auto* name = p.openForm({{"partyId", id}});
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Mehta Stores");
    EXPECT_EQ(p.shell().findChild<QLabel*>("screenTitle")->text(), "Change party");
    EXPECT_EQ(p.child<QLineEdit>("partyPan")->text(), "AAPFU0939F");
    EXPECT_EQ(p.shell().findChildren<QLineEdit*>("pinCode").size(), 2);
    name->selectAll();
    p.type("Mehta Brothers");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.text("SELECT name FROM parties WHERE id = " + idText) == "Mehta Brothers"; }, 5000));
    EXPECT_EQ(p.text("SELECT l.name FROM ledgers l JOIN parties p ON p.ledger_id = l.id WHERE p.id = " + idText),
              "Mehta Brothers");
    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isOpen(); }, 5000));
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.text("SELECT name FROM parties WHERE id = " + idText) == "Mehta Stores"; }, 5000));
    EXPECT_EQ(p.text("SELECT l.name FROM ledgers l JOIN parties p ON p.ledger_id = l.id WHERE p.id = " + idText),
              "Mehta Stores");
    EXPECT_EQ(p.count("SELECT count(*) FROM party_addresses WHERE party_id = " + idText), 2);
}

}  // namespace
}  // namespace features::parties
