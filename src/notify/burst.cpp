/*
 * Turns alerts into notices. add grows or restarts the current burst depending on the time since
 * the previous alert, and describe renders the whole burst as one summary and body.
 */
#include "notify/burst.h"

#include <algorithm>

#include "i18n/i18n.h"

namespace ostrel::notify {

std::string alert_title(const std::string& sentiment_label, long long impact) {
    return i18n::t("notify.title", {{"label", sentiment_label}, {"impact", std::to_string(impact)}});
}

Notice BurstGrouper::add(Alert alert, Clock::time_point now) {
    // The gap counts from the previous alert, so a steady stream stays one burst: with a 5 s gap,
    // alerts at 0, 3 and 7 s share one, and one at 13 s starts anew.
    const bool same_burst = !burst_.empty() && now - last_ < gap_;
    if (!same_burst) burst_.clear();
    burst_.push_back(std::move(alert));
    last_ = now;
    Notice notice = describe();
    notice.replaces_previous = same_burst;
    return notice;
}

Notice BurstGrouper::describe() const {
    Notice notice;
    for (const Alert& alert : burst_) notice.hashes.push_back(alert.hash);
    if (burst_.size() == 1) {
        notice.summary = burst_.front().title;
        notice.body = burst_.front().headline;
        return notice;
    }
    notice.summary = i18n::t("notify.burst", {{"n", std::to_string(burst_.size())}});
    // The newest headlines first: a burst that goes on shows what just arrived.
    const std::size_t shown = std::min(headlines_, burst_.size());
    // With five alerts and three headlines, the body lists the fifth, fourth and third, then an
    // ellipsis line.
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) notice.body += '\n';
        notice.body += "• " + burst_[burst_.size() - 1 - i].headline;
    }
    if (burst_.size() > shown) notice.body += "\n…";
    return notice;
}

}  // namespace ostrel::notify
