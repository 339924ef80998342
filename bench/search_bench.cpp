// The phonetic search on every keystroke of the item and party pickers:
// building the index over a shop's lists, and searching each prefix of
// names as they are typed. Lists are synthetic but shaped like a kirana's:
// brand, product and pack size, a third of the items named in Devanagari,
// parties as first name, surname and trade word, from a fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/search/normal_form.h"
#include "app/search/search_index.h"

namespace {

using app::search::SearchDocument;
using app::search::SearchIndex;
using Clock = std::chrono::steady_clock;

// SplitMix64: the same lists on every machine and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must be above zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Deduces the array length, so it works for each fixed table below.
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t m_state;
};

// The tables the lists are drawn from. Their order matters, since the fixed seed picks entries by
// index.
const char* const kProducts[] = {
    "chawal",       "basmati rice",   "atta",        "maida",      "sooji",        "besan",
    "chana dal",    "moong dal",      "masoor dal",  "toor dal",   "urad dal",     "rajma",
    "kabuli chana", "poha",           "cheeni",      "gud",        "namak",        "haldi",
    "mirch powder", "dhaniya powder", "jeera",       "rai",        "methi",        "ajwain",
    "elaichi",      "laung",          "dalchini",    "kali mirch", "garam masala", "chai patti",
    "coffee",       "sarson tel",     "refined oil", "ghee",       "doodh",        "paneer",
    "dahi",         "makhan",         "biscuit",     "namkeen",    "bhujia",       "papad",
    "achaar",       "sabun",          "surf",        "toothpaste", "shampoo",      "agarbatti",
    "maachis",      "candle",         "noodles",     "sevai",      "cornflakes",   "kaju",
    "badam",        "kishmish",       "akhrot",      "pista",      "makhana",      "soya chunks",
    "hing",         "imli",           "kesar",
};
const char* const kHindiProducts[] = {
    "चावल",     "आटा",       "मैदा",       "सूजी",      "बेसन",     "चना दाल", "मूंग दाल", "मसूर दाल",
    "अरहर दाल", "उड़द दाल",   "राजमा",     "पोहा",     "चीनी",    "गुड़",      "नमक",    "हल्दी",
    "लाल मिर्च", "धनिया",     "जीरा",      "राई",      "मेथी",     "अजवाइन",  "इलायची", "लौंग",
    "दालचीनी",  "काली मिर्च", "गरम मसाला", "चाय पत्ती", "सरसों तेल", "घी",      "दूध",     "पनीर",
    "दही",      "मक्खन",      "बिस्कुट",     "नमकीन",    "भुजिया",   "पापड़",    "अचार",   "साबुन",
    "अगरबत्ती",  "माचिस",     "मोमबत्ती",   "सेवई",      "काजू",     "बादाम",   "किशमिश", "अखरोट",
    "पिस्ता",    "मखाना",     "हींग",       "इमली",
};
const char* const kSizes[] = {"1kg",   "500g",  "5 kg",  "250 gm", "1 L",
                              "100ml", "200 g", "10 kg", "2kg",    "50g"};
const char* const kHindiSizes[] = {"१ किलो", "५०० ग्राम", "५ किलो", "२५० ग्राम",
                                   "१ लीटर", "1kg",      "500g"};
const char* const kSyllables[] = {"ra",  "ma", "sha", "ka",  "la", "na", "vi", "pa",
                                  "ja",  "su", "ga",  "dee", "ri", "ya", "ta", "ro",
                                  "bha", "ni", "ha",  "an",  "mi", "ko", "de", "sa"};
const char* const kHindiSyllables[] = {"रा", "मा", "श", "क",  "ल",  "न",  "वि", "प",
                                       "ज",  "सु",  "गं", "दी", "रि", "य",  "त",  "रो",
                                       "भा", "नि", "ह", "अं",  "मी", "को", "दे",  "स"};
const char* const kFirstNames[] = {
    "Ramesh",  "Suresh", "Mahesh",  "Rajesh", "Anil",   "Sunil",  "Vijay",    "Sanjay",   "Ajay",
    "Manoj",   "Deepak", "Pankaj",  "Rakesh", "Mukesh", "Dinesh", "Ashok",    "Vinod",    "Pramod",
    "Santosh", "Sunita", "Anita",   "Geeta",  "Seema",  "Rekha",  "Pooja",    "Neha",     "Priya",
    "Kavita",  "Meena",  "Lakshmi", "Farhan", "Imran",  "Salim",  "Harpreet", "Gurpreet", "Joseph"};
const char* const kSurnames[] = {"Sharma", "Verma",  "Gupta",    "Agarwal", "Jain",   "Singh",
                                 "Yadav",  "Patel",  "Shah",     "Mehta",   "Reddy",  "Nair",
                                 "Iyer",   "Khan",   "Ansari",   "Chauhan", "Thakur", "Mishra",
                                 "Pandey", "Tiwari", "Dubey",    "Saxena",  "Bansal", "Goyal",
                                 "Mittal", "Kapoor", "Malhotra", "Bhatia",  "Chopra", "Das"};
const char* const kTrades[] = {"Traders",     "Stores",        "Kirana",   "& Sons",
                               "Enterprises", "General Store", "Agencies", "Distributors"};

// Joins two or three syllables from a 24-entry table, so both syllable tables must keep exactly 24
// entries to match the parameter type.
std::string brand(Random& r, const char* const (&syllables)[24]) {
    std::string out;
    const std::size_t n = 2 + r.below(2);
    for (std::size_t i = 0; i < n; ++i) out += syllables[r.below(24)];
    return out;
}

// Changes only an ASCII lower-case first letter; Devanagari, digits and capitals are left as they
// are.
std::string titled(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Everything is drawn from one seed in a fixed order: brands, then items, then parties. Changing
// any one draw shifts every list after it.
std::vector<SearchDocument> makeShop(std::size_t items, std::size_t parties) {
    Random r(20240601);
    // A few hundred brands shared across items, as in a real list.
    std::vector<std::string> brands;
    std::vector<std::string> hindiBrands;
    // 400 Latin and 200 Devanagari brands, reused across items.
    for (int i = 0; i < 400; ++i) brands.push_back(titled(brand(r, kSyllables)));
    for (int i = 0; i < 200; ++i) hindiBrands.push_back(brand(r, kHindiSyllables));
    // Two documents in three get a last use somewhere in the 60 days, counted in milliseconds,
    // before the same instant as kNow. The rest get none.
    const auto lastUse = [&r]() -> app::search::LastUsed {
        if (r.below(3) == 0) return {};
        return std::int64_t{1'797'227'255'000} -
               static_cast<std::int64_t>(r.below(60ull * 86'400'000));
    };

    std::vector<SearchDocument> docs;
    docs.reserve(items + parties);
    for (std::size_t i = 0; i < items; ++i) {
        SearchDocument d;
        d.kind = "item";
        d.id = static_cast<std::int64_t>(i + 1);
        // Every third item (i = 2, 5, 8, ...) is named in Devanagari as brand, product and size,
        // and half of those also get a Latin name. The other items get a Latin name, and one in
        // four of them a product alias.
        if (i % 3 == 2) {
            d.names.push_back(hindiBrands[r.below(hindiBrands.size())] + " " +
                              r.pick(kHindiProducts) + " " + r.pick(kHindiSizes));
            if (r.below(2) == 0)
                d.names.push_back(brands[r.below(brands.size())] + " " + r.pick(kProducts));
        } else {
            d.names.push_back(brands[r.below(brands.size())] + " " + titled(r.pick(kProducts)) +
                              " " + r.pick(kSizes));
            if (r.below(4) == 0) d.aliases.push_back(r.pick(kProducts));
        }
        // Two codes each: SKU10000 upward by position, and a 13-digit number drawn from a billion
        // values.
        d.codes.push_back("SKU" + std::to_string(10000 + i));
        d.codes.push_back(std::to_string(8'901'000'000'000ULL + r.below(1'000'000'000)));
        // One item in four has a use count from 0 to 199; the rest have 0.
        d.useCount = static_cast<std::int64_t>(r.below(4) == 0 ? r.below(200) : 0);
        d.lastUsedAt = lastUse();
        docs.push_back(std::move(d));
    }
    // Party ids restart at 1, and kind tells them apart from items. Half the party names end in a
    // trade word, and each party gets a 10-digit code starting with 9.
    for (std::size_t i = 0; i < parties; ++i) {
        SearchDocument d;
        d.kind = "party";
        d.id = static_cast<std::int64_t>(i + 1);
        std::string name = std::string(r.pick(kFirstNames)) + " " + r.pick(kSurnames);
        if (r.below(2) == 0) name += std::string(" ") + r.pick(kTrades);
        d.names.push_back(name);
        d.codes.push_back("9" + std::to_string(100'000'000 + r.below(900'000'000)));
        d.useCount = static_cast<std::int64_t>(r.below(50));
        d.lastUsedAt = lastUse();
        docs.push_back(std::move(d));
    }
    return docs;
}

// Every prefix, by character, of 200 names picked from the list: what the
// picker sees keystroke by keystroke.
std::vector<std::string> keystrokes(const std::vector<SearchDocument>& docs) {
    // Uses its own seed, and types only the first name of each picked document.
    Random r(7);
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) {
        const std::string& name = docs[r.below(docs.size())].names.front();
        for (std::size_t n = 1; n <= name.size(); ++n) {
            // Cuts a prefix only before a byte that starts a character, never inside one. A
            // Devanagari letter takes 3 bytes in UTF-8, so चा gives prefixes of 3 and 6 bytes,
            // while a Latin name gives one prefix per byte.
            if (n == name.size() || (static_cast<unsigned char>(name[n]) & 0xC0) != 0x80)
                out.push_back(name.substr(0, n));
        }
    }
    return out;
}

// Reference time for the index, the same instant the lastUse values count back from.
const app::Clock::TimePoint kNow{std::chrono::seconds{1'797'227'255}};

// Bytes held by the allocator, to tell what the index costs beyond the
// documents it keeps. glibc only; elsewhere the figure stays 0.
double heapMiB() {
#if defined(__GLIBC__)
    // Bytes in use in the heap plus bytes in separately mapped large blocks, converted to MiB.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// CPU time of this thread: on a shared machine the wall clock also counts the
// time other processes held the core.
double threadCpuMicros() {
    timespec t{};
    // Seconds and nanoseconds combined into microseconds.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Only the index constructor is timed, by manual time. The copy the index takes over is made
// first, so its heap growth shows as docs_MiB, and whatever the constructor allocates shows as
// index_MiB.
void BM_SearchIndexBuild(benchmark::State& state) {
    const auto items = static_cast<std::size_t>(state.range(0));
    const std::vector<SearchDocument> docs = makeShop(items, 2000);
    double docsMiB = 0;
    double indexMiB = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const double beforeCopy = heapMiB();
        std::vector<SearchDocument> copy = docs;
        const double beforeIndex = heapMiB();
        const double cpuStart = threadCpuMicros();
        const auto start = Clock::now();
        SearchIndex index(std::move(copy), kNow);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpuMs += (threadCpuMicros() - cpuStart) / 1e3;
        // The memory figures keep the last iteration's values, while CPU time is summed and then
        // averaged over the iterations.
        docsMiB = beforeIndex - beforeCopy;
        indexMiB = heapMiB() - beforeIndex;
        // The index is destroyed at the end of each iteration, after the heap is read, so its
        // memory is counted once per iteration.
        benchmark::DoNotOptimize(index.size());
    }
    cpuMs /= static_cast<double>(state.iterations());
    state.counters["docs"] = static_cast<double>(docs.size());
    state.counters["cpu_ms"] = cpuMs;
    // What the index adds to the documents it takes over.
    state.counters["index_MiB"] = indexMiB;
    state.counters["docs_MiB"] = docsMiB;
    std::printf("build %zu documents: %.0f ms CPU, index %.1f MiB beside %.1f MiB of documents\n",
                docs.size(), cpuMs, indexMiB, docsMiB);
    std::fflush(stdout);
}

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Nearest rank on a sorted copy: index floor(q × n), capped at n − 1. With 3600 samples the median
// is index 1800 and p99 is index 3564; max is the last sample.
Percentiles percentiles(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(micros.size())))];
    };
    return {at(0.5), at(0.99), micros.back()};
}

// The index is built once, before timing, from a copy of docs. Each keystroke is timed alone by
// wall clock and by thread CPU time, and the iteration time is the wall total in seconds.
void searchKeystrokes(benchmark::State& state, std::size_t items) {
    const std::vector<SearchDocument> docs = makeShop(items, 2000);
    const std::vector<std::string> typed = keystrokes(docs);
    const SearchIndex index(docs, kNow);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        // Samples are cleared on each pass, so the percentiles describe the last pass only.
        wall.clear();
        cpu.clear();
        double total = 0;
        for (const std::string& query : typed) {
            const double cpuStart = threadCpuMicros();
            const auto start = Clock::now();
            auto hits = index.search(query, {});
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            cpu.push_back(threadCpuMicros() - cpuStart);
            benchmark::DoNotOptimize(hits.data());
            wall.push_back(us);
            total += us;
        }
        state.SetIterationTime(total / 1e6);
    }
    const Percentiles w = percentiles(wall);
    const Percentiles c = percentiles(cpu);
    // per_iter lets the ratio report divide the added time by the number of keystrokes.
    state.counters["per_iter"] = static_cast<double>(typed.size());
    state.counters["median_us"] = w.median;
    state.counters["p99_us"] = w.p99;
    state.counters["cpu_p99_us"] = c.p99;
    std::printf(
        "search %zu documents, %zu keystrokes: median %.3f ms, p99 %.3f ms, max %.3f ms "
        "(CPU: median %.3f ms, p99 %.3f ms)\n",
        docs.size(), typed.size(), w.median / 1e3, w.p99 / 1e3, w.max / 1e3, c.median / 1e3,
        c.p99 / 1e3);
    std::fflush(stdout);
}

// The floor: a plain lower-case substring scan over the same primary names,
// the least any search box must do per keystroke.
void substringScan(benchmark::State& state, std::size_t items) {
    const std::vector<SearchDocument> docs = makeShop(items, 2000);
    const std::vector<std::string> typed = keystrokes(docs);
    std::vector<std::string> names;
    names.reserve(docs.size());
    // Names are normalized once, before timing. Each timed keystroke normalizes its query and
    // scans every name, counting matches.
    for (const SearchDocument& d : docs) names.push_back(app::search::normalForm(d.names.front()));
    for (auto _ : state) {
        double total = 0;
        for (const std::string& query : typed) {
            const auto start = Clock::now();
            const std::string q = app::search::normalForm(query);
            std::size_t found = 0;
            for (const std::string& name : names)
                found += name.find(q) != std::string::npos ? 1 : 0;
            benchmark::DoNotOptimize(found);
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        // The total is already in seconds here, while searchKeystrokes sums microseconds.
        state.SetIterationTime(total);
    }
    state.counters["per_iter"] = static_cast<double>(typed.size());
}

// 20,000 and 100,000 items, each with 2,000 parties. Named apart, not by
// argument, so the ratio report pairs each with its own floor.
void BM_SearchKeystroke22k(benchmark::State& state) {
    // 20,000 items plus 2,000 parties make the 22k documents in the name.
    searchKeystrokes(state, 20000);
}
void BM_SearchKeystroke22k_floor(benchmark::State& state) {
    substringScan(state, 20000);
}
void BM_SearchKeystroke102k(benchmark::State& state) {
    searchKeystrokes(state, 100000);
}
void BM_SearchKeystroke102k_floor(benchmark::State& state) {
    substringScan(state, 100000);
}

}  // namespace

// One pass over ~3,600 keystrokes is already a large sample; the repetitions
// bench_main asks for the disk benchmarks would only multiply the minute.
BENCHMARK(BM_SearchIndexBuild)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
// Manual time with one iteration, so the reported time is one full pass over every keystroke.
BENCHMARK(BM_SearchKeystroke22k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke22k_floor)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke102k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke102k_floor)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
