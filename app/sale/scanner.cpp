/*
 * Collects keystrokes into a buffer that restarts after any pause longer than kGapMs; on Enter it
 * hands the buffer out as a scan only when enough characters came fast, and every Enter empties
 * it.
 */
#include "app/sale/scanner.h"

namespace app::sale {

void ScanDetector::character(std::string_view text, std::int64_t atMs) {
    if (m_lastMs && atMs - *m_lastMs > kGapMs) clear();
    m_buffer += text;
    ++m_count;
    m_lastMs = atMs;
}

std::optional<std::string> ScanDetector::enter(std::int64_t atMs) {
    std::optional<std::string> code;
    if (m_count >= kMinLength && m_lastMs && atMs - *m_lastMs <= kGapMs) code = m_buffer;
    clear();
    return code;
}

void ScanDetector::clear() {
    m_buffer.clear();
    m_count = 0;
    m_lastMs.reset();
}

}  // namespace app::sale
