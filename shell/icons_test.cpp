/*
 * Tests that icons take their colours from the theme at paint time: every named icon draws in the
 * current text colour through light, dark and light again, each button kind, mode, state and tone
 * lands on its expected theme colour, and iconSize tracks the text scale. inkOf renders a 24 px
 * pixmap at ratio 1 and reads back its most opaque pixel. The fixture sets light at scale 1 before
 * and after each test, so no test depends on another's look.
 */
#include "shell/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "tests/support/qt_app.h"

namespace shell {
namespace {

// The colour of the most opaque pixel (a stroke's middle), and whether the
// icon drew anything at all.
struct Ink {
    bool drawn = false;
    QColor colour;
};

Ink inkOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) {
    const QImage image = icon.pixmap(QSize(24, 24), 1.0, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strict > keeps the first pixel of highest alpha in row order; antialiased edges are
            // fainter, so this lands inside a stroke where the colour is the full tint.
            if (c.alpha() > best) {
                best = c.alpha();
                ink.colour = c;
            }
        }
    // An icon whose strongest pixel is below 200 of 255 alpha counts as drawing nothing.
    ink.drawn = best >= 200;
    // Alpha is set to 255 so the comparison with the opaque theme colour is on colour alone.
    ink.colour.setAlpha(255);
    return ink;
}

class IconTest : public ::testing::Test {
protected:
    // One Qt application for the whole suite, which pixmaps need before they can be made.
    static void SetUpTestSuite() { tarlo::test::qtApp(); }
    void SetUp() override { applyLook(Theme::Light, 1.0); }
    void TearDown() override { applyLook(Theme::Light, 1.0); }
};

// Both themes, one after the other on the same icon objects: the colour is
// read when the icon is painted, so a theme change needs no new icons.
TEST_F(IconTest, EveryNamedIconDrawsInTheTextColourOfTheThemeNow) {
    std::vector<std::pair<std::string_view, QIcon>> icons;
    // Icons are made once, before the theme loop, and reused for every theme.
    for (const IconFile& f : iconFiles()) icons.emplace_back(f.name, icon(f.name));
    // A lower bound, so adding icons to the table does not break it.
    ASSERT_GE(icons.size(), 31u);
    // Going back to light checks that the change back re-tints too and that the cache does not
    // return the dark result.
    for (const Theme theme : {Theme::Light, Theme::Dark, Theme::Light}) {
        applyLook(theme, 1.0);
        const QColor text = currentColours().text;
        for (const auto& [name, i] : icons) {
            ASSERT_FALSE(i.isNull()) << name;
            const Ink ink = inkOf(i);
            EXPECT_TRUE(ink.drawn) << name << " draws nothing at 24 px";
            EXPECT_EQ(ink.colour, text) << name << " in " << (isDark(theme) ? "dark" : "light") << " draws "
                                        << ink.colour.name().toStdString();
        }
    }
    // A name not in the table gives a null icon.
    EXPECT_TRUE(icon("noSuchIcon").isNull());
}

// The colour of an icon on a button is the colour of the button's words.
TEST_F(IconTest, AnIconOnAButtonTakesTheColourOfItsWords) {
    struct Case {
        const char* what;
        QIcon icon;
        QIcon::Mode mode;
        QIcon::State state;
        // A pointer to a ThemeColours member, read from the colours of whichever theme is applied,
        // so one table serves both themes.
        QColor ThemeColours::*expected;
    };
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        applyLook(theme, 1.0);
        const ThemeColours& c = currentColours();
        // Icons are built afresh for each theme here; reuse across themes is covered by the test
        // above.
        const Case cases[] = {
            {"plain", icon("backup"), QIcon::Normal, QIcon::Off, &ThemeColours::text},
            {"disabled", icon("backup"), QIcon::Disabled, QIcon::Off, &ThemeColours::muted},
            {"selected row", icon("backup"), QIcon::Selected, QIcon::Off, &ThemeColours::onAccent},
            {"primary", icon("newBill", ButtonKind::Primary), QIcon::Normal, QIcon::Off, &ThemeColours::onAccent},
            {"primary disabled", icon("newBill", ButtonKind::Primary), QIcon::Disabled, QIcon::Off,
             &ThemeColours::muted},
            {"danger", icon("trash", ButtonKind::Danger), QIcon::Normal, QIcon::Off, &ThemeColours::toPay},
            {"rail", icon("sale", ButtonKind::Rail), QIcon::Normal, QIcon::Off, &ThemeColours::text},
            {"rail checked", icon("sale", ButtonKind::Rail), QIcon::Normal, QIcon::On, &ThemeColours::accent},
            {"chip checked", icon("view", ButtonKind::Chip), QIcon::Normal, QIcon::On, &ThemeColours::onAccent},
            {"done mark", icon("done", Tone::Good), QIcon::Normal, QIcon::Off, &ThemeColours::toReceive},
            {"warning mark", icon("warning", Tone::Warning), QIcon::Normal, QIcon::Off, &ThemeColours::warning},
            {"error mark", icon("error", Tone::Bad), QIcon::Normal, QIcon::Off, &ThemeColours::toPay},
        };
        for (const Case& k : cases)
            EXPECT_EQ(inkOf(k.icon, k.mode, k.state).colour, c.*k.expected)
                << k.what << " in " << (isDark(theme) ? "dark" : "light");
    }
}

TEST_F(IconTest, IconSizeFollowsTheTextScale) {
    // 17.5 rounded; at 1.5 below, 26.25 rounds to 26, and TearDown restores scale 1.
    EXPECT_EQ(iconSize(), QSize(18, 18));
    applyLook(Theme::Light, 1.5);
    EXPECT_EQ(iconSize(), QSize(26, 26));
}

}  // namespace
}  // namespace shell
