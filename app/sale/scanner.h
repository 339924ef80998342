#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app::sale {

// Tells a barcode scanner from a person at the item box: a scanner types a
// whole code, then Enter, faster than anyone can. The box feeds every plain
// character (no Ctrl or Alt) and every Enter with its key event's time.
class ScanDetector {
public:
    static constexpr std::int64_t kGapMs = 50;
    static constexpr std::size_t kMinLength = 4;

    // A character more than kGapMs after the previous one starts afresh:
    // whatever came before was typed by hand.
    void character(std::string_view text, std::int64_t atMs);
    // The scanned code when at least kMinLength characters came each within
    // kGapMs and Enter as quickly after the last; nothing otherwise. The
    // buffer is emptied either way.
    std::optional<std::string> enter(std::int64_t atMs);
    void clear();

private:
    std::string m_buffer;
    std::size_t m_count = 0;
    std::optional<std::int64_t> m_lastMs;
};

}  // namespace app::sale
