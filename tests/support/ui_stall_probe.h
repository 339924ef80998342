#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace tarlo::test {

// Measures how long the UI thread goes without running its event loop: a
// timer asks to run every millisecond, and the longest gap between two of its
// runs, less that millisecond, is the longest stall seen since reset().
class UiStallProbe : public QObject {
public:
    explicit UiStallProbe(QObject* parent = nullptr) : QObject(parent) {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const std::int64_t now = m_clock.nsecsElapsed();
            if (m_last >= 0) m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset() {
        m_longest = 0;
        m_last = -1;
    }
    // In milliseconds.
    double longestStall() const { return std::max<std::int64_t>(0, m_longest - 1'000'000) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::int64_t m_last = -1;
    std::int64_t m_longest = 0;
};

}  // namespace tarlo::test
