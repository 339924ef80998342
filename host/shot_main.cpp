// tarlo_shot: pictures of the program's pages and screens, made without a
// display, for checking each size, language, scale and theme by eye, and
// for finding texts that do not fit.
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>

#include "app/core/clock.h"
#include "app/parties/party_search.h"
#include "app/sale/billing_items.h"
#include "app/sale/drafts.h"
#include "features/sale/bill_screen.h"
#include "host/application.h"
#include "host/screen_shots.h"
#include "shell/text_fit.h"

namespace {

using host::shots::Look;
using host::shots::ShotProgram;
using host::shots::Target;

// Errors meant for the user: main catches them along with every other std::exception, prints the
// message and exits with code 2.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Flushed after each line, so progress from a child run on forwarded channels mixes line by line
// with the parent's own output.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Splits on commas, dropping empty parts and trimming spaces: "en, hi,,ta" gives en, hi and ta.
QStringList listOf(const QString& value) {
    QStringList out;
    for (const QString& part : value.split(',', Qt::SkipEmptyParts)) out << part.trimmed();
    return out;
}

// An unknown code stops the run with a Failure that names the code.
app::text::Language languageOf(const QString& code) {
    if (const auto l = app::text::languageFromCode(code.toStdString())) return *l;
    throw Failure("unknown language " + code.toStdString());
}

shell::Theme themeOf(const QString& name) {
    if (name == "light") return shell::Theme::Light;
    if (name == "dark") return shell::Theme::Dark;
    if (name == "system") return shell::Theme::System;
    throw Failure("theme is light, dark or system, not " + name.toStdString());
}

// Only the scale steps the shell offers are accepted, compared within 1e-9 so "1.50" matches 1.5;
// the loop also gathers every step for the message. Text that is not a number fails with the same
// message.
double scaleOf(const QString& text) {
    bool ok = false;
    const double scale = text.toDouble(&ok);
    QString steps;
    for (double s : shell::scaleSteps()) {
        if (ok && std::abs(s - scale) < 1e-9) return s;
        steps += ' ' + QString::number(s);
    }
    throw Failure("scale is one of" + steps.toStdString() + ", not " + text.toStdString());
}

// Both parts must be positive integers: "1366x768" passes, while "1366", "0x768", "1366x" and
// "1366x768x2" fail.
QSize sizeOf(const QString& text) {
    const QStringList wh = text.split('x');
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
        return {wh[0].toInt(), wh[1].toInt()};
    throw Failure("size is WIDTHxHEIGHT, not " + text.toStdString());
}

shell::ViewMode modeOf(const QString& name) {
    if (name == "simple") return shell::ViewMode::Simple;
    if (name == "detailed") return shell::ViewMode::Detailed;
    throw Failure("mode is simple or detailed, not " + name.toStdString());
}

QString sizeTag(QSize size) {
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

// Each offender is written to `out` under `title`; says how many there were.
int reportClipped(const std::vector<shell::ClippedText>& clipped, QSize asked, QSize got,
                  QTextStream& out, const QString& title) {
    // The window grows past the asked size when its minimum is larger: asking 800x600 of a window
    // whose minimum is 1024x640 gives a 1024x640 picture, which counts as one offence.
    const bool grew = asked != got;
    // Nothing is written when every text fits and the size held, so a title only appears above
    // real offenders.
    if (clipped.empty() && !grew) return 0;
    out << title << '\n';
    if (grew)
        out << "  the window would not shrink to " << sizeTag(asked) << ": it is " << sizeTag(got)
            << '\n';
    for (const auto& c : clipped) out << "  " << shell::describe(c) << '\n';
    // The count is the clipped texts plus one for a window that grew.
    return int(clipped.size()) + (grew ? 1 : 0);
}

// A bill half made, for pictures of the bill screen with lines on it: the
// draft (JSON with `key` and a sale `payload`) goes into the practice shop
// before the screen opens on it.
void writeSaleDraft(ShotProgram& shot, const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw Failure("could not read " + file.toStdString());
    // Parsing without exceptions turns bad JSON into a discarded value, which then fails the
    // object check below.
    const auto json = nlohmann::json::parse(in.readAll().toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("key") || !json["key"].is_string())
        throw Failure("the draft is not a JSON object with a key: " + file.toStdString());
    // Reaching home opens the practice shop and signs in, so current.get() below has a book to run
    // on.
    if (const QString error = shot.reach({"home", nlohmann::json::object()}); !error.isEmpty())
        throw Failure(error.toStdString());
    // A missing payload is read as an empty object.
    auto payload = app::sale::salePayloadFromJson(json.value("payload", nlohmann::json::object()));
    app::SystemClock clock;
    // Runs on the book's session and blocks on get() until done, so the draft exists before any
    // screen is opened on it.
    shot.program().current.get()->run([&](app::db::Session& s) {
        // Ids differ from shop to shop: a draft may name its party and items
        // instead, and they are found here by name.
        auto& state = payload.state;
        // Only unset ids are filled in; when several parties or items share the name, the last
        // match wins.
        if (!state.partyId && !state.partyName.empty())
            for (const auto& party : app::parties::listPartyRows(s))
                if (party.name == state.partyName) state.partyId = party.id;
        // Items are loaded as of today by a fresh system clock, the same one that is passed to
        // writeDraft.
        const auto items = app::sale::loadBillingItems(s, app::today(clock));
        for (auto& line : state.lines)
            if (!line.itemId)
                for (const auto& item : items)
                    if (item.name == line.name) line.itemId = item.id;
        const auto record = app::sale::saleDraftRecord(json["key"].get<std::string>(), payload);
        s.transaction([&](app::db::Tx& tx) { app::sale::writeDraft(tx, record, clock); });
    }).get();
}

// The draft saved as a bill by its own Save button on the bill screen, so
// that the bill list and view have a bill to show.
void saveSaleDraft(ShotProgram& shot, const QString& file) {
    // Reads only the key from the same draft file; the bill screen is opened on that key through
    // its draftKey parameter.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw Failure("could not read " + file.toStdString());
    const auto key = nlohmann::json::parse(in.readAll().toStdString(), nullptr, false).value("key", "");
    if (const QString error = shot.reach({"sale.bill", {{"draftKey", key}}}); !error.isEmpty())
        throw Failure(error.toStdString());
    auto& window = shot.program().window;
    QElapsedTimer waited;
    waited.start();
    features::sale::BillScreen* bill = nullptr;
    // Waits until a bill screen exists, has loaded and shows the draft's lines. Both waits in this
    // function share one 20 s budget, counted from when the screen was reached.
    while (!(bill = window.findChild<features::sale::BillScreen*>()) || !bill->isLoaded() ||
           bill->state().lines.empty()) {
        if (waited.elapsed() > 20000) throw Failure("the draft did not open on the bill screen");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    auto* save = bill->findChild<QAbstractButton*>("saveBill");
    if (!save) throw Failure("the bill screen has no save button");
    save->click();
    // An empty line list is taken as the sign that the Save click has gone through.
    while (!bill->state().lines.empty()) {
        if (waited.elapsed() > 20000) throw Failure("the bill was not saved");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// One picture or clipping check of one target. The draft steps run first, each reaching its own
// screen, and only then is the asked target reached. It returns 1 when --check-clipping finds
// offenders and 0 otherwise, and every failure is thrown.
int single(const QCommandLineParser& options, const Look& look, const Target& target) {
    ShotProgram shot(look);
    if (options.isSet("sale-draft")) writeSaleDraft(shot, options.value("sale-draft"));
    // Saving reads the file named by --sale-draft, so this option is used together with it.
    if (options.isSet("save-sale-draft")) saveSaleDraft(shot, options.value("sale-draft"));
    if (const QString error = shot.reach(target); !error.isEmpty())
        throw Failure(error.toStdString());
    QString focusError;
    const QSize size = sizeOf(options.value("size"));
    // A bad focus name still yields a picture, but it becomes a failure before anything is
    // written.
    const QImage picture = shot.grab(size, options.value("focus"), &focusError);
    if (!focusError.isEmpty()) throw Failure(focusError.toStdString());
    if (options.isSet("out")) {
        if (!picture.save(options.value("out"), "PNG"))
            throw Failure("could not write " + options.value("out").toStdString());
        say(options.value("out") + "  " + sizeTag(picture.size()));
    }
    // Without --check-clipping the exit code is 0 once the picture is written; with it, the report
    // is titled with the target's screen and the exit code tells whether anything was clipped.
    if (!options.isSet("check-clipping")) return 0;
    QString report;
    QTextStream out(&report);
    const int found = reportClipped(shell::clippedTexts(&shot.program().window), size,
                                    picture.size(), out, QString::fromStdString(target.screen));
    std::fputs(report.toUtf8().constData(), stdout);
    if (found == 0) say("every text fits");
    return found > 0 ? 1 : 0;
}

// Keeps each clipped text on one report line: "Total\nDue" is listed as "Total / Due".
QString oneLine(QString text) {
    return text.replace('\n', " / ");
}

// Every target of one look in each size, in this process: what each picture
// shows that does not fit, as JSON for the process that ran this one.
nlohmann::json oneLook(const QCommandLineParser& options, const QDir& dir) {
    // Runs in the child process that --all starts, with a single value for each look option and a
    // comma list of sizes.
    const Look look{languageOf(options.value("lang")), themeOf(options.value("theme")),
                    scaleOf(options.value("scale")), modeOf(options.value("mode"))};
    std::vector<QSize> sizes;
    for (const QString& s : listOf(options.value("size"))) sizes.push_back(sizeOf(s));
    // An empty --screens list keeps every target. Otherwise a target stays when either its screen
    // id or its file stem is listed, so "settings.home" keeps all its sections while a stem keeps
    // just one.
    const QStringList only = listOf(options.value("screens"));
    nlohmann::json pictures = nlohmann::json::array();
    nlohmann::json unreached = nlohmann::json::array();
    ShotProgram shot(look);
    for (const Target& target : shot.allTargets()) {
        const QString stem = host::shots::fileStem(target);
        if (!only.isEmpty() && !only.contains(QString::fromStdString(target.screen)) &&
            !only.contains(stem))
            continue;
        // The stem and the look tag name the target; adding the size gives files such as
        // "pin_hi_dark_x1.5_1024x640.png".
        const QString name = stem + '_' + host::shots::lookTag(look);
        // A target that cannot be reached is recorded with its reason, and the run goes on to the
        // next one.
        if (const QString error = shot.reach(target); !error.isEmpty()) {
            unreached.push_back({{"name", name.toStdString()}, {"error", error.toStdString()}});
            continue;
        }
        for (QSize size : sizes) {
            const QString file = name + '_' + sizeTag(size) + ".png";
            // No focus is given in the standard set.
            const QImage picture = shot.grab(size, QString(), nullptr);
            if (!picture.save(dir.filePath(file), "PNG"))
                throw Failure("could not write " + dir.filePath(file).toStdString());
            nlohmann::json clipped = nlohmann::json::array();
            // Checked right after each grab, while the window still has that size.
            for (const auto& c : shell::clippedTexts(&shot.program().window))
                clipped.push_back({{"widget", c.widget.toStdString()},
                                   {"text", c.text.toStdString()},
                                   {"why", c.why.toStdString()}});
            pictures.push_back({{"file", file.toStdString()},
                                {"asked", sizeTag(size).toStdString()},
                                {"got", sizeTag(picture.size()).toStdString()},
                                {"clipped", clipped}});
        }
    }
    return {{"pictures", pictures}, {"unreached", unreached}};
}

// The standard set: every target in each look and size, and a report of
// every text that does not fit. Each look runs in a process of its own: the
// application's font and style outlive a program, and a second program in
// one process would not start as the real one does.
int all(const QCommandLineParser& options) {
    // The parent and each child use the same --all folder; a child is told apart by --look-json.
    QDir dir(options.value("all"));
    if (!dir.mkpath(".")) throw Failure("could not make " + dir.path().toStdString());
    if (options.isSet("look-json")) {
        QFile out(options.value("look-json"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Failure("could not write " + out.fileName().toStdString());
        out.write(QByteArray::fromStdString(oneLook(options, dir).dump()));
        return 0;
    }
    // An option the user set replaces the standard list; mode stays a single value for the whole
    // run.
    const auto chosen = [&](const char* name, const QString& standard) {
        return listOf(options.isSet(name) ? options.value(name) : standard);
    };
    const QStringList languages = chosen("lang", "en,hi,ta,hinglish");
    const QStringList themes = chosen("theme", "light,dark");
    const QStringList scales = chosen("scale", "1,1.5");
    const QStringList sizes = chosen("size", "1366x768,1024x640");
    // Each size and the mode are checked up front, so a bad value fails before any child starts.
    for (const QString& s : sizes) sizeOf(s);
    modeOf(options.value("mode"));

    QFile reportFile(dir.filePath("clipped.txt"));
    if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Failure("could not write " + reportFile.fileName().toStdString());
    QTextStream report(&reportFile);
    report << "# Texts that do not fit, by picture: widget, text, what it needs and has.\n";

    QElapsedTimer clock;
    clock.start();
    int pictures = 0;
    int clippedTotal = 0;
    QStringList unreachable;
    std::map<QString, int> byWidget;  // "widget  text" -> pictures it is clipped in
    // One result file serves every child in turn. It is removed before each start and after each
    // read, so results left by an earlier look are not read again.
    const QString partFile = dir.filePath(".look.json");
    for (const QString& language : languages)
        for (const QString& theme : themes)
            for (const QString& scale : scales) {
                // Built to name the look in messages; building it also checks each value before
                // the child runs.
                const Look look{languageOf(language), themeOf(theme), scaleOf(scale),
                                modeOf(options.value("mode"))};
                QStringList args{"--all",       dir.path(),      "--lang",  language,
                                 "--theme",     theme,           "--scale", scale,
                                 "--size",      sizes.join(','), "--mode",  options.value("mode"),
                                 "--look-json", partFile};
                if (options.isSet("screens")) args << "--screens" << options.value("screens");
                QFile::remove(partFile);
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedChannels);
                // Reruns this same executable on one look; its output goes straight to this
                // process's channels.
                child.start(QCoreApplication::applicationFilePath(), args);
                // The wait has no time limit; a crash, a non-zero exit or a failed wait stops the
                // whole run.
                if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                    child.exitCode() != 0)
                    throw Failure("the pictures of " + host::shots::lookTag(look).toStdString() +
                                  " failed");
                QFile part(partFile);
                if (!part.open(QIODevice::ReadOnly))
                    throw Failure("no results from " + host::shots::lookTag(look).toStdString());
                // Parsed with exceptions, so malformed results end the run through main's handler.
                const auto results = nlohmann::json::parse(part.readAll().toStdString());
                part.close();
                QFile::remove(partFile);
                for (const auto& u : results.at("unreached")) {
                    const QString name = QString::fromStdString(u.at("name").get<std::string>());
                    const QString error = QString::fromStdString(u.at("error").get<std::string>());
                    unreachable << name + ": " + error;
                    report << name << "\n  not reached: " << error << '\n';
                }
                for (const auto& p : results.at("pictures")) {
                    ++pictures;
                    const auto& clipped = p.at("clipped");
                    const std::string asked = p.at("asked");
                    const std::string got = p.at("got");
                    // A picture that fits at the asked size is counted but not listed.
                    if (clipped.empty() && asked == got) continue;
                    report << QString::fromStdString(p.at("file").get<std::string>()) << '\n';
                    if (asked != got) {
                        report << "  the window would not shrink to "
                               << QString::fromStdString(asked) << ": it is "
                               << QString::fromStdString(got) << '\n';
                        // A window that grew counts as one clipped text in the total.
                        ++clippedTotal;
                    }
                    for (const auto& c : clipped) {
                        const shell::ClippedText t{
                            QString::fromStdString(c.at("widget").get<std::string>()),
                            QString::fromStdString(c.at("text").get<std::string>()),
                            QString::fromStdString(c.at("why").get<std::string>())};
                        report << "  " << shell::describe(t) << '\n';
                        // Tallied per widget and text across all looks and sizes for the ranking
                        // below.
                        ++byWidget[t.widget + "  \"" + oneLine(t.text) + '"'];
                        ++clippedTotal;
                    }
                }
                say(QString("%1: %2 pictures so far, %3 s")
                        .arg(host::shots::lookTag(look))
                        .arg(pictures)
                        .arg(clock.elapsed() / 1000));
            }
    report << "\n# By widget and text: in how many pictures it does not fit.\n";
    // Most frequent first; stable_sort keeps the map's key order among equal counts.
    std::vector<std::pair<QString, int>> ranked(byWidget.begin(), byWidget.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [what, count] : ranked)
        report << QString("%1  ").arg(count, 4) << what << '\n';
    reportFile.close();
    say(QString("%1 pictures in %2, %3 clipped texts listed in %4")
            .arg(pictures)
            .arg(dir.path())
            .arg(clippedTotal)
            .arg(reportFile.fileName()));
    for (const QString& u : unreachable) say("not reached: " + u);
    // Exit code 2 when any target was not reached, else 1 for clipped texts under
    // --check-clipping, else 0.
    if (!unreachable.isEmpty()) return 2;
    return options.isSet("check-clipping") && clippedTotal > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The host's application object is made before the options are parsed, because process() needs
    // it.
    host::Application qapp(argc, argv);
    QApplication::setApplicationName("Tarlo");
    QApplication::setOrganizationName("");
    // A blinking caret would keep the screen from ever looking settled, and
    // make two pictures of the same screen differ.
    QApplication::setCursorFlashTime(0);
    QCommandLineParser options;
    options.setApplicationDescription(
        "Renders a page or screen of Tarlo to a PNG, on a temporary app folder with the practice "
        "shop.\n"
        "SCREEN is picker, pin, setup:<step> or a registered screen id such as home or "
        "settings.home.");
    options.addHelpOption();
    options.addPositionalArgument("screen", "What to render (not with --all).", "[SCREEN]");
    options.addPositionalArgument(
        "params", "The screen's parameters as JSON, e.g. {\"section\":\"safety\"}.", "[PARAMS]");
    options.addOptions({
        {"lang", "Language code (en, hi, hinglish, ta, …); with --all, a comma list.", "CODE",
         "en"},
        {"theme", "light, dark or system; with --all, a comma list.", "THEME", "light"},
        {"scale", "Text scale (0.875 … 1.5); with --all, a comma list.", "SCALE", "1"},
        {"size", "Window size; with --all, a comma list.", "WxH", "1366x768"},
        {"mode", "View: simple or detailed.", "MODE", "simple"},
        {"out", "The PNG to write.", "FILE"},
        {"focus", "Give the widget with this objectName the focus first, to see its focus ring.",
         "NAME"},
        {"check-clipping", "List texts that do not fit; exit code 1 when there are any."},
        {"all", "Render the standard set into DIR, with DIR/clipped.txt.", "DIR"},
        {"screens", "With --all: only these targets (ids or file stems), a comma list.", "LIST"},
        {"list", "List every target and quit."},
        {"sale-draft", "Write this sale draft (JSON: key, payload) into the shop before the screen opens.",
         "FILE"},
        {"save-sale-draft", "Save the --sale-draft as a bill on the bill screen before the screen opens."},
    });
    // How --all hands one look to a process of its own.
    QCommandLineOption lookJson("look-json",
                                "Render one look in this process; its results go to FILE.", "FILE");
    lookJson.setFlags(QCommandLineOption::HiddenFromHelp);
    options.addOption(lookJson);
    // process() prints and exits by itself on --help or an unknown option.
    options.process(qapp);
    try {
        // --all is handled before the look is read, because there the look options may be comma
        // lists.
        if (options.isSet("all")) return all(options);
        const Look look{languageOf(options.value("lang")), themeOf(options.value("theme")),
                        scaleOf(options.value("scale")), modeOf(options.value("mode"))};
        if (options.isSet("list")) {
            // Listing needs a running program, because the targets come from its registry and the
            // view mode decides which ones count.
            ShotProgram shot(look);
            for (const Target& t : shot.allTargets())
                say(QString::fromStdString(t.screen) +
                    (t.params.empty() ? QString() : ' ' + QString::fromStdString(t.params.dump())));
            return 0;
        }
        const QStringList args = options.positionalArguments();
        // showHelp prints the usage and exits with code 2, so args[0] below is only read when one
        // or two positional arguments were given.
        if (args.isEmpty() || args.size() > 2) options.showHelp(2);
        Target target{args[0].toStdString(), nlohmann::json::object()};
        if (args.size() == 2) {
            // Parameters must form a JSON object; invalid JSON parses to a discarded value and
            // fails the same check.
            target.params = nlohmann::json::parse(args[1].toStdString(), nullptr, false);
            if (!target.params.is_object())
                throw Failure("the parameters are not a JSON object: " + args[1].toStdString());
        }
        // A single target needs somewhere for its result: a PNG, a clipping report, or both.
        if (!options.isSet("out") && !options.isSet("check-clipping"))
            throw Failure("say where: --out FILE (or --check-clipping)");
        return single(options, look, target);
    } catch (const std::exception& e) {
        // Every failure, from a bad option to an unreachable target, ends with a one-line message
        // on stderr and exit code 2.
        std::fprintf(stderr, "tarlo_shot: %s\n", e.what());
        return 2;
    }
}
