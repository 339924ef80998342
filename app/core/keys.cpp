/*
 * Builds base-36 text and timed keys from the clock and a per-thread random generator.
 */
#include "app/core/keys.h"

#include <chrono>
#include <random>

namespace app {

std::string base36(std::uint64_t n) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        // Digits are prepended, most significant first: 71 gives "1z". The do-while makes 0 give
        // "0".
        out.insert(out.begin(), kDigits[n % 36]);
        n /= 36;
    } while (n > 0);
    return out;
}

std::string timedKey(std::string_view prefix, const Clock& clock) {
    // Seeded once per thread, so threads never share generator state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    // The tail is below 36^4, so it is at most four digits; it is padded to exactly four, so 35
    // gives "000z".
    const std::string tail = base36(random() % (36ULL * 36 * 36 * 36));
    return std::string(prefix) + base36(static_cast<std::uint64_t>(ms)) + std::string(4 - tail.size(), '0') + tail;
}

}  // namespace app
