#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// The one maker of synthetic company books for the benchmarks: a busy
// general store over one or more financial years, every voucher posted
// through the posting engine. The same seed and size give the same vouchers,
// numbers and amounts, and the same journal file byte for byte.
namespace tarlo::bench {

struct SynthSize {
    int items = 20'000;
    int parties = 2'000;
    int vouchersPerYear = 200'000;
};

struct SynthOptions {
    // An app folder of its own: tarlo.db with one company row, and that
    // company's book beside it, so the program itself can open the result.
    std::filesystem::path folder{};
    std::uint64_t seed = 1;
    // Financial years, the last one ending on kLastDate.
    int years = 1;
    SynthSize size{};
    // Also write every voucher as a plain-text double-entry journal; empty: none.
    std::filesystem::path journal{};
    // Vouchers per transaction. A shop never posts in batches, but the rows
    // come out the same, and each commit rewrites every index page the batch
    // touched (items, parties and the per-item and per-ledger indexes are hit
    // all over), so bigger batches write far less: 2,000 a batch writes about
    // a third of what 500 do.
    int vouchersPerTransaction = 2000;
    // Page cache of the book's connection while posting, in MiB; 0 leaves
    // SQLite's 2 MiB. A batch of vouchers touches pages all over the indexes,
    // and a cache smaller than that spills the same pages to the WAL again
    // and again within one transaction.
    int cacheMiB = 256;
};

inline constexpr const char* kLastDate = "2026-03-31";

struct SynthReport {
    std::string bookFile;  // inside the folder: "company-1.db"
    std::int64_t items = 0;
    std::int64_t parties = 0;
    std::int64_t vouchers = 0;
    std::int64_t voucherLines = 0;
    std::int64_t ledgerEntries = 0;
    std::int64_t stockMovements = 0;
    std::map<std::string, std::int64_t> vouchersByType;
    std::string firstDate;
    std::string lastDate;
    double setupSeconds = 0;    // company, items and parties
    double postingSeconds = 0;  // the vouchers through the engine
    double totalSeconds = 0;
    std::uintmax_t bookBytes = 0;
    std::uintmax_t journalBytes = 0;
};

// Builds into an empty or missing folder; fails when the folder holds a book.
SynthReport buildSyntheticBook(const SynthOptions& options);

// A built book kept under `cacheRoot` for this seed, length and size. It is
// made when missing, or when it was made by an older generator or from other
// migrations; otherwise reused as it is. Callers that write must work on a copy.
struct CachedBook {
    std::filesystem::path folder;  // the app folder
    std::string bookFile;          // the company book inside it
};
CachedBook cachedSyntheticBook(const std::filesystem::path& cacheRoot, std::uint64_t seed,
                               int years, const SynthSize& size = {});

}  // namespace tarlo::bench
