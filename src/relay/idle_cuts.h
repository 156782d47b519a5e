#pragma once
// Recognises a relay or a proxy that keeps ending quiet streams after a fixed time
// without data (a proxy's idle limit, for instance). The stream thread reconnects after
// every such end as after any drop; this only lets the log say it once, instead of a
// line at every reconnection.
#include <optional>
#include <vector>

namespace ostrel::feed {

class IdleCuts {
  public:
    static constexpr int RUN = 3;                 // ends in a row that make the pattern
    static constexpr double MIN_QUIET_S = 1.0;    // shorter silences are not idle cuts
    static constexpr double SPREAD_S = 1.5;       // ends agree within this difference,
    static constexpr double SPREAD_SHARE = 0.25;  // or this share of the shorter, if more

    struct End {
        bool report = false;  // the pattern is recognised with this end: say it now
        bool known = false;   // this end fits the pattern recognised (now or before)
        double limit_s = 0;   // the silence after which the streams end
    };

    // An open stream ended (cleanly or by a broken transfer) after `quiet_s` seconds
    // without a byte.
    End ended(double quiet_s);
    // A pass that ended another way (never opened, the client's own read limit).
    void interrupted() { run_.clear(); }

  private:
    static bool agree(double a, double b);

    std::vector<double> run_;
    std::optional<double> limit_s_;  // set once, when the pattern is first recognised
};

}  // namespace ostrel::feed
