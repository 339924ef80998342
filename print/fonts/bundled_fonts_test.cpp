#include "print/fonts/bundled_fonts.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

namespace {

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static auto* a = new QGuiApplication(argc, argv);
    return *a;
}

struct Sample {
    const char* script;
    QString text;
    const char* family;  // the bundled family that must draw it
};

// Lines a Tamil, Hindi or Odia shop would see; conjuncts and vowel signs
// included, so shaping and not only the code points is exercised.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> s{
        {"Tamil", QString::fromUtf8("பில் தொகை ₹ கணக்கு"), "Noto Sans Tamil"},
        {"Devanagari", QString::fromUtf8("बिक्री का हिसाब ₹"), "Noto Sans Devanagari"},
        {"Oriya", QString::fromUtf8("ବିକ୍ରି ହିସାବ"), "Noto Sans Oriya"},
    };
    return s;
}

struct Drawn {
    bool everyGlyphFound = true;
    QStringList families;
    int heaviest = 0;
};

Drawn draw(const QString& text, QFont font) {
    font.setPixelSize(14);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Drawn d;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const auto glyphs = run.glyphIndexes();
        // With no font at all Qt draws boxes from a stand-in that is no font
        // file (it has no character map) and has no name to ask for (asking
        // crashes).
        if (run.rawFont().fontTable("cmap").isEmpty() ||
            std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) {
            d.everyGlyphFound = false;
            continue;
        }
        const QString family = run.rawFont().familyName();
        if (!d.families.contains(family)) d.families.append(family);
        d.heaviest = std::max(d.heaviest, run.rawFont().weight());
    }
    return d;
}

bool allBundled(const QStringList& families) {
    return !families.isEmpty() && std::all_of(families.begin(), families.end(), [](const QString& f) {
        return print::bundledFamilies().contains(f);
    });
}

// The test's fontconfig (see CMakeLists.txt) shows no system font, as on a
// Windows PC without Indian language packs. Before the bundled fonts are
// loaded the Indian text has no glyphs, which is what makes the check after
// loading worth something: it fails the day the fonts stop being bundled,
// loaded, or named as the application font's families.
TEST(BundledFonts, DrawIndianScriptsWithoutAnyFontOfTheMachine) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("FONTCONFIG_FILE")) << "run it through ctest, which hides the system fonts";
    app();
    for (const Sample& s : samples()) {
        const Drawn before = draw(s.text, print::bundledFont());
        EXPECT_FALSE(before.everyGlyphFound && allBundled(before.families))
            << s.script << " drew before loading, from " << before.families.join(", ").toStdString();
    }

    // Each name bundledFamilies() gives is one the files register. A file may
    // register a second, older-style name as well (Inter's semi-bold is also
    // "Inter Semi Bold"); such a name only ever adds a style to a bundled one.
    const QStringList registered = print::loadBundledFonts();
    for (const QString& family : print::bundledFamilies())
        EXPECT_TRUE(registered.contains(family)) << "no bundled file registers " << family.toStdString();
    for (const QString& family : registered)
        EXPECT_TRUE(std::any_of(print::bundledFamilies().begin(), print::bundledFamilies().end(),
                                [&](const QString& b) { return family == b || family.startsWith(b + ' '); }))
            << family.toStdString() << " is registered but not among bundledFamilies()";

    for (const Sample& s : samples()) {
        const Drawn after = draw(s.text, print::bundledFont());
        EXPECT_TRUE(after.everyGlyphFound) << s.script << ": a glyph is missing (a box would show)";
        EXPECT_TRUE(after.families.contains(s.family)) << s.script << " drawn with " << after.families.join(", ").toStdString();
        EXPECT_TRUE(allBundled(after.families)) << s.script << " drawn with " << after.families.join(", ").toStdString();

        QFont bold = print::bundledFont();
        bold.setWeight(QFont::DemiBold);  // the stylesheet's headings and figures
        const Drawn heavy = draw(s.text, bold);
        EXPECT_TRUE(heavy.everyGlyphFound) << s.script << " bold";
        EXPECT_GE(heavy.heaviest, int(QFont::DemiBold)) << s.script << " bold falls back to a regular face";
    }

    // Latin text is Inter's, at every weight the stylesheet uses, also in a
    // line that needs an Indian family for its other words.
    for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
        QFont font = print::bundledFont();
        font.setWeight(weight);
        const Drawn latin = draw(QString::fromUtf8("Bill 42: ₹ 1,250"), font);
        EXPECT_TRUE(latin.everyGlyphFound);
        EXPECT_EQ(latin.families, QStringList{"Inter"}) << latin.families.join(", ").toStdString();
        EXPECT_EQ(latin.heaviest, int(weight));
    }
    const Drawn mixed = draw(QString::fromUtf8("Bill 42: ₹ 1,250 नकद"), print::bundledFont());
    EXPECT_TRUE(mixed.everyGlyphFound);
    EXPECT_TRUE(mixed.families.contains("Inter")) << mixed.families.join(", ").toStdString();
    EXPECT_TRUE(mixed.families.contains("Noto Sans Devanagari")) << mixed.families.join(", ").toStdString();
}

}  // namespace
