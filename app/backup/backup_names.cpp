/*
 * Builds and reads the names of backup files and decides when the evening backup is due. shopSlug
 * folds a shop name to lowercase ASCII words joined by hyphens, stamp writes a local time, and
 * backupFileName joins the two with an optional counter. parseBackupName reverses that format, and
 * pickToPrune sorts by the parsed time and counter so that only the newest copies stay. A file
 * that does not match the format is never chosen for pruning.
 */
#include "app/backup/backup_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <tuple>

#include "app/core/fs_path.h"

namespace app::backup {

namespace {

// Compatibility decomposition with the accents dropped: "Déjà" gives "Deja".
// Kept, the accents would split the word ("de-ja") as any other non-letter.
std::string nfkdWithoutMarks(std::string_view text) {
    // If ICU cannot give the normalizer, the text comes back unchanged, and the slug then treats
    // its non-ASCII bytes as gaps.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString folded = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString bare;
    // moveIndex32 steps a whole code point, so a surrogate pair is read as one character.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        const UChar32 c = folded.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    }
    std::string out;
    bare.toUTF8String(out);
    return out;
}

// Counts days since 1970-01-01 for the calendar date alone, so 23:59 and 00:01 the next day differ
// by 1 whatever the hours.
std::int64_t civilDay(const std::tm& tm) {
    using namespace std::chrono;
    const year_month_day ymd{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)},
                             day{unsigned(tm.tm_mday)}};
    return sys_days{ymd}.time_since_epoch().count();
}

}  // namespace

// Any run of non-alphanumerics becomes one hyphen, and a leading run is dropped because the slug
// is still empty: "  Déjà Vu, Café!" gives "deja-vu-cafe".
std::string shopSlug(std::string_view shopName) {
    constexpr std::size_t kMaxSlug = 40;
    std::string slug;
    bool gap = false;
    for (char c : nfkdWithoutMarks(shopName)) {
        // UTF-8 bytes above ASCII fail both tests and so count as gaps.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !slug.empty()) slug += '-';
            slug += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // A hyphen is only added before a character, so only this cut can leave one at the end; the
    // loop below removes it, and an empty result becomes "shop".
    if (slug.size() > kMaxSlug) slug.resize(kMaxSlug);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "shop" : slug;
}

// Local time, for example "20261214-093005"; names therefore follow the local clock.
std::string stamp(Clock::TimePoint at) {
    const std::tm tm = localTime(at);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<Clock::TimePoint> parseStamp(std::string_view text) {
    static const std::regex kStamp(R"(^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, kStamp)) return std::nullopt;
    auto field = [&](int i) { return std::stoi(m[i].str()); };
    std::tm tm{};
    tm.tm_year = field(1) - 1900;
    tm.tm_mon = field(2) - 1;
    tm.tm_mday = field(3);
    tm.tm_hour = field(4);
    tm.tm_min = field(5);
    tm.tm_sec = field(6);
    // -1 lets mktime choose daylight saving itself.
    tm.tm_isdst = -1;
    // A copy is kept because mktime normalizes tm in place.
    const std::tm asked = tm;
    const std::time_t t = std::mktime(&tm);
    // mktime quietly rolls 20261331 over into the next year; such a name is not ours.
    if (t == -1 || tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon ||
        tm.tm_mday != asked.tm_mday || tm.tm_hour != asked.tm_hour || tm.tm_min != asked.tm_min || tm.tm_sec != asked.tm_sec)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

std::string backupFileName(std::string_view shopName, Clock::TimePoint at, int attempt) {
    std::string name = "tarlo-" + shopSlug(shopName) + "-" + stamp(at);
    // Attempt 0 gives the plain name and attempt 1 gives "-2", as in
    // "tarlo-deja-vu-20261214-093005-2.db".
    if (attempt > 0) name += "-" + std::to_string(attempt + 1);
    return name + ".db";
}

std::optional<BackupName> parseBackupName(std::string_view fileName) {
    static const std::regex kName(
        R"(^tarlo-[a-z0-9]+(?:-[a-z0-9]+)*-(\d{8}-\d{6})(?:-(\d{1,6}))?\.db$)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(fileName.begin(), fileName.end(), m, kName)) return std::nullopt;
    const auto at = parseStamp(m[1].str());
    if (!at) return std::nullopt;
    // A name with no suffix counts as 1, so it ranks just before "-2" within the same second.
    return BackupName{*at, m[2].matched ? std::stoi(m[2].str()) : 1};
}

std::vector<std::string> pickToPrune(const std::vector<std::string>& names, std::size_t keep) {
    struct Entry {
        BackupName parsed;
        const std::string* name;
    };
    std::vector<Entry> backups;
    for (const auto& n : names)
        if (auto parsed = parseBackupName(n)) backups.push_back({*parsed, &n});
    // Within one second the counter says which came later: "-2" is newer than
    // the plain name although it sorts before it as text.
    std::sort(backups.begin(), backups.end(), [](const Entry& a, const Entry& b) {
        // Sorted newest first by time, then counter, then the full name as a last tie-break;
        // everything from index `keep` on is returned.
        return std::tie(a.parsed.at, a.parsed.counter, *a.name) >
               std::tie(b.parsed.at, b.parsed.counter, *b.name);
    });
    std::vector<std::string> prune;
    for (std::size_t i = keep; i < backups.size(); ++i) prune.push_back(*backups[i].name);
    return prune;
}

bool looksLikeSqlite(std::string_view firstBytes) {
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    // The file must hold at least the 100-byte SQLite header and start with its 16-byte magic
    // string.
    return firstBytes.size() >= 100 && firstBytes.substr(0, kMagic.size()) == kMagic;
}

int backupTimeMinutes(std::string_view text) {
    constexpr int kDefault = 20 * 60;
    static const std::regex kTime(R"(^(\d{1,2}):(\d{2})$)");
    std::match_results<std::string_view::const_iterator> m;
    // Malformed text falls back to 20:00, which is 1200 minutes.
    if (!std::regex_match(text.begin(), text.end(), m, kTime)) return kDefault;
    const int hours = std::stoi(m[1].str());
    const int minutes = std::stoi(m[2].str());
    // "25:00" would never be reached, so the evening backup would never run.
    if (hours > 23 || minutes > 59) return kDefault;
    return hours * 60 + minutes;
}

// With no earlier backup it is due at once; on the same calendar day it is not; after two or more
// days it is due at any hour; after exactly one day it waits for the set time. For "18:30" (1110
// minutes), it is due at 18:45 (1125).
bool eveningBackupDue(Clock::TimePoint now, std::optional<Clock::TimePoint> last,
                      std::string_view time, AutoBackup autoBackup) {
    if (autoBackup == AutoBackup::Off) return false;
    const std::tm nowTm = localTime(now);
    if (!last) return true;
    const std::int64_t daysSince = civilDay(nowTm) - civilDay(localTime(*last));
    if (daysSince == 0) return false;
    if (daysSince >= 2) return true;
    return nowTm.tm_hour * 60 + nowTm.tm_min >= backupTimeMinutes(time);
}

std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix) {
    std::filesystem::path out = p;
    out += pathFromUtf8(suffix);
    return out;
}

// Rethrows the stored exception only to read its message; an exception that is not a
// std::exception gives "unknown failure".
std::string describe(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace app::backup
