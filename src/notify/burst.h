#pragma once
// Groups the desktop notifications of a burst. Alerts that follow each other closely
// (less than the gap apart) are one notification: the first shows the item itself, the
// next ones replace it with the count and the newest headlines, never a stack of popups.
// Qt-free; the caller gives the time.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace ostrel::notify {

// One item that passed the alert rule, already in the active language.
struct Alert {
    std::string hash;      // the item, to raise the window at it on a click
    std::string title;     // sentiment and impact (alert_title)
    std::string headline;  // plain text
};

// What the notification service is asked to show.
struct Notice {
    std::string summary;
    std::string body;
    std::vector<std::string> hashes;  // the items it stands for, oldest first
    bool replaces_previous = false;   // the same burst: replace the one shown last
};

// "NEGATIVO · impacto 85": the sentiment label as the feed draws it and the impact.
std::string alert_title(const std::string& sentiment_label, long long impact);

class BurstGrouper {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DEFAULT_GAP{5000};
    static constexpr std::size_t DEFAULT_HEADLINES = 3;

    explicit BurstGrouper(std::chrono::milliseconds gap = DEFAULT_GAP, std::size_t headlines = DEFAULT_HEADLINES)
        : gap_(gap), headlines_(headlines) {}

    // The notification to show for `alert` arriving at `now`.
    Notice add(Alert alert, Clock::time_point now);
    // The next alert starts a burst of its own (the notification was closed or clicked,
    // or the window became active).
    void reset() { burst_.clear(); }

  private:
    Notice describe() const;

    std::chrono::milliseconds gap_;
    std::size_t headlines_;
    std::vector<Alert> burst_;
    Clock::time_point last_{};
};

}  // namespace ostrel::notify
