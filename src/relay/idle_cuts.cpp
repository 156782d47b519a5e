#include "relay/idle_cuts.h"

#include <algorithm>
#include <cmath>

namespace ostrel::feed {

bool IdleCuts::agree(double a, double b) {
    return std::fabs(a - b) <= std::max(SPREAD_S, std::min(a, b) * SPREAD_SHARE);
}

IdleCuts::End IdleCuts::ended(double quiet_s) {
    if (limit_s_) return End{false, quiet_s >= MIN_QUIET_S && agree(quiet_s, *limit_s_), *limit_s_};
    if (quiet_s < MIN_QUIET_S) {
        run_.clear();
        return {};
    }
    // The run keeps the ends that agree with this one, the latest RUN at most.
    std::erase_if(run_, [&](double earlier) { return !agree(earlier, quiet_s); });
    run_.push_back(quiet_s);
    if (run_.size() < static_cast<size_t>(RUN)) return {};
    limit_s_ = *std::min_element(run_.begin(), run_.end());
    run_.clear();
    return End{true, true, *limit_s_};
}

}  // namespace ostrel::feed
