/*
 * Tests that Qt's own widgets show the words of the `qt` text namespace in the current language
 * once a QtTexts is alive. Each test gets a fresh fixture holding preferences, texts, the current
 * language and the translator. The first test sets Hindi, then checks a message box and Qt's own
 * save dialog: its labels, buttons, column headers, a tool tip and the question asked before a
 * file is replaced. It then sets English and checks that the open windows show Qt's own English
 * words again. The second test checks a text field's edit menu in Tamil and Hinglish.
 */
#include "shell/qt_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

// Readable failures: gtest would print a QString as its bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace shell {
namespace {

using app::text::Language;

class QtTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tarlo::test::qtApp(); }

    // Reads the expected words straight from the text store for the given language, whatever
    // language is current, so an expectation never passes through the translator under test.
    QString text(Language in, const char* key) const {
        return QString::fromStdString(texts.text(in, "qt", key));
    }
    // Lets the posted language change notices reach the windows.
    static void settle() {
        // The condition never holds, so the wait always runs to its full limit of 50 instead of
        // ending early.
        tarlo::test::waitFor([] { return false; }, 50);
    }

    // Members are built in declaration order: `language` uses `preferences` and `texts`, and
    // `qtTexts` uses `language`, so each must come after the ones it refers to.
    tarlo::test::MemoryPreferences preferences;
    app::text::Texts texts;
    app::text::CurrentLanguage language{preferences, texts};
    QtTexts qtTexts{language};
};

// Keeps only the text before a tab, so an item reading "Copy\tCtrl+C" gives "Copy"; separators are
// left out so the list can be compared with the seven expected words.
QStringList actionTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text().section('\t', 0, 0);
    return out;
}

// Hindi is set before the box is made, so its buttons take the Hindi words as they are created.
TEST_F(QtTextsTest, MessageBoxAndFileDialogSpeakHindiAndTurnBackToEnglish) {
    language.set(Language::Hi);
    QMessageBox box(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::No);
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), text(Language::Hi, "yes"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), text(Language::Hi, "no"));

    const tarlo::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QFile existing(folder + "/bills.pdf");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    QFileDialog dialog(nullptr, "?", folder);
    // The labels and buttons below are found by object name in Qt's own dialog; if native dialogs
    // were in use they would not exist, so the test stops here instead of failing on a null
    // pointer.
    ASSERT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The detail view shows column headers; column 0 is Name and column 3 is Date Modified, as the
    // English check at the end of the test expects.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    auto* header = dialog.findChild<QTreeView*>("treeView")->header();
    auto* back = dialog.findChild<QToolButton*>("backButton");
    const auto shown = [&] {
        return QStringList{
            dialog.findChild<QLabel*>("lookInLabel")->text(),
            dialog.findChild<QLabel*>("fileNameLabel")->text(),
            dialog.findChild<QLabel*>("fileTypeLabel")->text(),
            buttons->button(QDialogButtonBox::Save)->text(),
            buttons->button(QDialogButtonBox::Cancel)->text(),
            header->model()->headerData(0, Qt::Horizontal).toString(),
            header->model()->headerData(3, Qt::Horizontal).toString(),
            back->toolTip(),
        };
    };
    EXPECT_EQ(shown(), (QStringList{text(Language::Hi, "lookIn"), text(Language::Hi, "fileName"),
                                    text(Language::Hi, "filesOfType"), text(Language::Hi, "save"),
                                    text(Language::Hi, "cancel"), text(Language::Hi, "name"),
                                    text(Language::Hi, "dateModified"), text(Language::Hi, "back")}));

    // Saving over a file that is there asks first, in Hindi too.
    QString asked;
    // Accepting a save over an existing file opens a modal question, and this timer fires inside
    // that question's event loop: it records the text and answers No, so `accept` returns and the
    // test goes on. If no question shows, `asked` stays empty and the check below fails.
    QTimer::singleShot(100, [&] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = question->text();
            question->button(QMessageBox::No)->click();
        }
    });
    dialog.selectFile(folder + "/bills.pdf");
    QMetaObject::invokeMethod(&dialog, "accept");
    // The `replaceAsk` text holds a placeholder that takes the file name, here "bills.pdf".
    EXPECT_EQ(asked, text(Language::Hi, "replaceAsk").arg("bills.pdf"));

    // Choosing English again: open windows take Qt's own words back at once.
    language.set(Language::En);
    settle();
    // Qt's English button texts keep their mnemonic, so the raw "&Yes" and "&No" are expected.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&No");
    // Qt itself puts the button box's plain "Save" back, without its mnemonic.
    QStringList english = shown();
    // Every ampersand is dropped, so the check holds whether or not Qt puts a mnemonic back on
    // each of these texts.
    english.replaceInStrings("&", "");
    EXPECT_EQ(english, (QStringList{"Look in:", "File name:", "Files of type:", "Save", "Cancel", "Name",
                                    "Date Modified", "Back"}));
}

TEST_F(QtTextsTest, EditMenuOfATextFieldSpeaksTheLanguage) {
    QLineEdit field;
    field.setText("Ramesh Traders");
    // Both languages are tried on the same field; a new menu is made for each, since a menu takes
    // its words when it is built.
    for (const Language l : {Language::Ta, Language::Hinglish}) {
        language.set(l);
        // The menu returned by `createStandardContextMenu` belongs to the caller, so `unique_ptr`
        // deletes it at the end of each pass.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        EXPECT_EQ(actionTexts(menu.get()),
                  (QStringList{text(l, "undo"), text(l, "redo"), text(l, "cut"), text(l, "copy"), text(l, "paste"),
                               text(l, "delete"), text(l, "selectAll")}));
    }
}

}  // namespace
}  // namespace shell
