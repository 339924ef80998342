/*
 * Checks clippedTexts against a table of cases, one parameterised test for each case. Each case
 * builds a single widget named "probe" on a 400 × 300 root that has no layout. The test then shows
 * the root and collects what clippedTexts reports. It expects either no report, or exactly one
 * report whose reason starts with the case's word, whose widget path runs from the root to the
 * probe, and whose text has no ampersand. PrintTo and the name generator make gtest list each case
 * by its name.
 */
#include "shell/text_fit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <functional>
#include <memory>

#include "tests/support/qt_app.h"

namespace shell {
namespace {

// Shared by the label cases: it must be clipped at 40 pixels wide but fit on one line at 390, as
// those cases expect.
constexpr const char* kLong = "A text far too long for forty pixels";

struct Case {
    const char* name;
    // Puts one widget named "probe" on `root` (400 × 300, no layout).
    std::function<void(QWidget* root)> build;
    const char* why;  // the start of what is reported; nullptr when nothing is
};

// Every label case goes through here, so the probe carries the name that the endsWith("#probe")
// check looks for. The root is its Qt parent, so it is deleted with the root.
QLabel* label(QWidget* root, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, root);
    l->setObjectName("probe");
    l->setGeometry(geometry);
    return l;
}

const Case kCases[] = {
    {"OneLineTooNarrow",
     [](QWidget* r) {
         label(r, kLong, {0, 0, 40, 30});
     },
     "width"},
    {"OneLineWithRoom",
     [](QWidget* r) {
         label(r, kLong, {0, 0, 390, 30});
     },
     nullptr},
    {"HiddenIsNotOnShow",
     [](QWidget* r) {
         label(r, kLong, {0, 0, 40, 30})->hide();
     },
     nullptr},
    {"MarginEatsTheRoom",
     [](QWidget* r) {
         auto* l = label(r, "Fits", {0, 0, 0, 30});
         // The width is the text's advance plus 2, so without a margin the word just fits. The
         // 8-pixel margin on every side then leaves less room than the text needs, and that must
         // be reported as width.
         l->resize(l->fontMetrics().horizontalAdvance("Fits") + 2, 30);
         l->setMargin(8);
     },
     "width"},
    {"TwoLinesTooShort",
     [](QWidget* r) {
         // The width is ample, so only the two lines in 12 pixels of height can be reported.
         label(r, "One\nTwo", {0, 0, 200, 12});
     },
     "height"},
    {"WrappedTooShort",
     [](QWidget* r) {
         // Two copies of kLong wrapped at 80 pixels need many lines, far more than 20 pixels of
         // height.
         label(r, QString(kLong) + ' ' + kLong, {0, 0, 80, 20})->setWordWrap(true);
     },
     "height"},
    {"WrappedWithRoom",
     [](QWidget* r) {
         label(r, QString(kLong) + ' ' + kLong, {0, 0, 120, 290})->setWordWrap(true);
     },
     nullptr},
    // Wrapping never breaks inside a word, whatever the height.
    {"WrappedWordTooWide",
     [](QWidget* r) {
         // The height of 290 is ample, so only the one long word can be reported.
         label(r, "Activity Recordkeepingbook", {0, 0, 60, 290})->setWordWrap(true);
     },
     "word"},
    {"RichTextMeasuredAsShown",
     [](QWidget* r) {
         // The source string is wider than the single bold "x" it shows. Nothing is expected, so
         // the check must measure the rendered text and not the tags.
         label(r, "<b>x</b>", {0, 0, 40, 30});
     },
     nullptr},
    {"ButtonTooNarrow",
     [](QWidget* r) {
         // The & marks a mnemonic, and the test's last check expects the reported text to leave it
         // out.
         auto* b = new QPushButton("&Save the bill", r);
         b->setObjectName("probe");
         b->setGeometry(0, 0, 30, 40);
     },
     "width"},
    {"ButtonWithRoom",
     [](QWidget* r) {
         auto* b = new QPushButton("&Save", r);
         b->setObjectName("probe");
         b->setGeometry(0, 0, 300, 40);
     },
     nullptr},
    {"CardButtonTooShortForTwoLines",
     [](QWidget* r) {
         // The newline makes two lines of text, which 24 pixels of height cannot hold.
         auto* b = new QPushButton("Practice shop\nTry everything with sample data", r);
         b->setObjectName("probe");
         b->setGeometry(0, 0, 390, 24);
     },
     "height"},
    {"CutOffByItsParent",
     [](QWidget* r) {
         // It starts at x 360 and is 80 wide on a 400-wide root, so 40 pixels lie outside the
         // parent.
         label(r, "Fits", {360, 0, 80, 30});
     },
     "outside"},
    {"ScrolledOutOfViewIsFine",
     [](QWidget* r) {
         // The label at y 300 lies below the 100-pixel viewport, but scroll areas are exempt from
         // the outside-the-parent rule.
         auto* area = new QScrollArea(r);
         area->setGeometry(0, 0, 120, 100);
         auto* content = new QWidget;
         content->resize(80, 400);
         label(content, "Fits", {0, 300, 80, 30});
         area->setWidget(content);
     },
     nullptr},
    {"PageScrollingSideways",
     [](QWidget* r) {
         // Content 400 wide in an area 120 wide scrolls sideways. Here the area itself is the
         // probe and the only report.
         auto* area = new QScrollArea(r);
         area->setObjectName("probe");
         area->setGeometry(0, 0, 120, 100);
         auto* content = new QWidget;
         content->resize(400, 80);
         area->setWidget(content);
     },
     "scrolls sideways"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ClippedTexts : public testing::TestWithParam<Case> {};

TEST_P(ClippedTexts, ReportsOnlyWhatCannotBeRead) {
    tarlo::test::qtApp();
    auto root = std::make_unique<QWidget>();
    root->setObjectName("root");
    root->resize(400, 300);
    GetParam().build(root.get());
    // The root is shown before measuring, because only visible widgets are considered; the hidden
    // case relies on this.
    root->show();
    const auto found = clippedTexts(root.get());
    if (!GetParam().why) {
        // gtest evaluates the streamed message only when the expectation fails, so front() is read
        // only when found is not empty.
        EXPECT_TRUE(found.empty()) << describe(found.front()).toStdString();
        return;
    }
    // ASSERT stops the test here, so found[0] below is never read from an empty list.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].why.startsWith(GetParam().why)) << describe(found[0]).toStdString();
    EXPECT_TRUE(found[0].widget.startsWith("root > ")) << found[0].widget.toStdString();
    EXPECT_TRUE(found[0].widget.endsWith("#probe")) << found[0].widget.toStdString();
    EXPECT_FALSE(found[0].text.contains('&'));
}

// The generator names each instance after Case::name, so a failing case is named in gtest's
// output.
INSTANTIATE_TEST_SUITE_P(Cases, ClippedTexts, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace shell
