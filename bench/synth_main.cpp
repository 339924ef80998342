// tarlo_synth: makes a synthetic company book (and optionally its journal)
// for benchmarks and for trying the program on a full year of data.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/synthetic_book.h"

namespace {

// Prints the flags and their defaults to standard error. Each caller picks the exit code: 0 when
// help was asked for, 2 otherwise.
void usage() {
    std::fputs(
        "usage: tarlo_synth --out FOLDER [--seed N] [--years N] [--journal FILE]\n"
        "                   [--items N] [--parties N] [--vouchers N] [--per-tx N]\n"
        "                   [--cache-mib N] [--force]\n"
        "  --out       app folder to make: tarlo.db and the company book (must not hold a book)\n"
        "  --seed      the same seed gives the same book and journal (default 1)\n"
        "  --years     financial years ending 31 March 2026 (default 1; 5 for the large book)\n"
        "  --journal   also write a plain-text double-entry journal to FILE\n"
        "  --items, --parties, --vouchers   size (default 20000, 2000, 200000 a year)\n"
        "  --per-tx    vouchers per transaction (default 2000)\n"
        "  --cache-mib page cache while posting, MiB (default 256; 0: SQLite's own)\n"
        "  --force     remove FOLDER first\n",
        stderr);
}

// Parses a whole decimal number for a flag. It exits with code 2 when the text is empty, has
// anything after the digits, or is negative, so every size and seed given on the command line is
// at least zero.
long long number(std::string_view flag, const char* text) {
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    // end == text catches an empty or non-numeric value, and *end != '\0' catches trailing text
    // such as "10k".
    if (end == text || *end != '\0' || n < 0) {
        std::fprintf(stderr, "%.*s needs a whole number, not '%s'\n", static_cast<int>(flag.size()),
                     flag.data(), text);
        std::exit(2);
    }
    return n;
}

}  // namespace

// Reads the flags in any order; a later copy of a flag replaces an earlier one. It then builds the
// book and prints what was made. Exit codes are 2 for a bad command line, 1 when the build throws,
// and 0 otherwise.
int main(int argc, char** argv) {
    tarlo::bench::SynthOptions o;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the flag's value from the next argument and moves i past it. A flag at the end of
        // the line has no value and ends the program with code 2.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out") o.folder = value();
        else if (a == "--seed") o.seed = static_cast<std::uint64_t>(number(a, value()));
        else if (a == "--years") o.years = static_cast<int>(number(a, value()));
        else if (a == "--journal") o.journal = value();
        else if (a == "--items") o.size.items = static_cast<int>(number(a, value()));
        else if (a == "--parties") o.size.parties = static_cast<int>(number(a, value()));
        else if (a == "--vouchers") o.size.vouchersPerYear = static_cast<int>(number(a, value()));
        else if (a == "--per-tx") o.vouchersPerTransaction = static_cast<int>(number(a, value()));
        else if (a == "--cache-mib") o.cacheMiB = static_cast<int>(number(a, value()));
        else if (a == "--force") force = true;
        else {
            // Any unknown argument stops the parse. "--help" and "-h" land here too, so they print
            // the usage and return 0.
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // --out is the only required flag.
    if (o.folder.empty()) {
        usage();
        return 2;
    }
    try {
        // Removing first matters because the build refuses a folder that already holds the app
        // book.
        if (force) std::filesystem::remove_all(o.folder);
        const auto r = tarlo::bench::buildSyntheticBook(o);
        std::printf("book        %s\n", (o.folder / r.bookFile).c_str());
        std::printf("dates       %s to %s\n", r.firstDate.c_str(), r.lastDate.c_str());
        std::printf("items       %lld\nparties     %lld\n", static_cast<long long>(r.items),
                    static_cast<long long>(r.parties));
        std::printf("vouchers    %lld (lines %lld, ledger entries %lld, stock movements %lld)\n",
                    static_cast<long long>(r.vouchers), static_cast<long long>(r.voucherLines),
                    static_cast<long long>(r.ledgerEntries), static_cast<long long>(r.stockMovements));
        for (const auto& [type, n] : r.vouchersByType)
            std::printf("  %-16s %lld\n", type.c_str(), static_cast<long long>(n));
        std::printf("book size   %.1f MB\n", static_cast<double>(r.bookBytes) / 1e6);
        if (!o.journal.empty())
            std::printf("journal     %s (%.1f MB)\n", o.journal.c_str(),
                        static_cast<double>(r.journalBytes) / 1e6);
        // The rate divides the voucher count by the posting time alone, leaving out the setup.
        std::printf("setup       %.1f s\nposting     %.1f s (%.0f vouchers/s)\ntotal       %.1f s\n",
                    r.setupSeconds, r.postingSeconds,
                    static_cast<double>(r.vouchers) / r.postingSeconds, r.totalSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarlo_synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
