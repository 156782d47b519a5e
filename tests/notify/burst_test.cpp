// How the alerts of a burst become notifications: the first shows the item, the next
// ones within the gap replace it with the count and the newest headlines.
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "notify/burst.h"

using namespace ostrel::notify;
using namespace std::chrono_literals;

namespace {

// Alert N carries hash "hN" and headline "Manchete N", so expected bodies and hash lists can be
// read off the index.
Alert alert(int n) { return {"h" + std::to_string(n), "POSITIVO · impacto 80", "Manchete " + std::to_string(n)}; }

class Burst : public ::testing::Test {
  protected:
    void SetUp() override { ostrel::i18n::set_language("pt"); }
    // Teardown restores Portuguese too, so the language switch in TextsFollowTheActiveLanguage
    // cannot reach later tests, whose expected texts are Portuguese.
    void TearDown() override { ostrel::i18n::set_language("pt"); }
    // A 5 s gap; the bodies below never list more than three headlines before "…".
    BurstGrouper grouper{5s, 3};
    BurstGrouper::Clock::time_point t0{};
};

TEST_F(Burst, OneAlertShowsTheItemItself) {
    const Notice n = grouper.add(alert(1), t0);
    EXPECT_EQ(n.summary, "POSITIVO · impacto 80");
    EXPECT_EQ(n.body, "Manchete 1");
    EXPECT_EQ(n.hashes, std::vector<std::string>{"h1"});
    EXPECT_FALSE(n.replaces_previous);
}

TEST_F(Burst, AlertsWithinTheGapReplaceOneNotificationWithTheCountAndNewestHeadlines) {
    struct Case {
        int count;
        const char* body;
    };
    // For 5 alerts the body lists 4, 3, 2 newest first, then "…" for the rest; 35 alerts 4 s apart
    // span 136 s, so the gap is counted from the previous alert, not from the burst's start.
    for (const Case& c : {Case{2, "• Manchete 1\n• Manchete 0"}, Case{3, "• Manchete 2\n• Manchete 1\n• Manchete 0"},
                          Case{5, "• Manchete 4\n• Manchete 3\n• Manchete 2\n…"},
                          Case{35, "• Manchete 34\n• Manchete 33\n• Manchete 32\n…"}}) {
        BurstGrouper g{5s, 3};
        Notice n;
        // Each alert 4 s after the one before: the burst lasts longer than one gap.
        for (int i = 0; i < c.count; ++i) n = g.add(alert(i), t0 + i * 4s);
        EXPECT_EQ(n.summary, std::to_string(c.count) + " notícias importantes");
        EXPECT_EQ(n.body, c.body);
        EXPECT_EQ(n.hashes.size(), static_cast<std::size_t>(c.count));
        // Hashes stay oldest first even though the body lists the newest first.
        EXPECT_EQ(n.hashes.front(), "h0");
        EXPECT_TRUE(n.replaces_previous);
    }
}

TEST_F(Burst, AGapOrAResetStartsANewBurst) {
    grouper.add(alert(1), t0);
    grouper.add(alert(2), t0 + 1s);
    // Measured from the alert at t0+1s, so an alert exactly one gap later already starts a new
    // burst.
    Notice after_gap = grouper.add(alert(3), t0 + 1s + 5s);  // exactly the gap: a new burst
    EXPECT_FALSE(after_gap.replaces_previous);
    EXPECT_EQ(after_gap.body, "Manchete 3");
    grouper.reset();
    Notice after_reset = grouper.add(alert(4), t0 + 7s);
    EXPECT_FALSE(after_reset.replaces_previous);
    EXPECT_EQ(after_reset.hashes, std::vector<std::string>{"h4"});
}

TEST_F(Burst, TextsFollowTheActiveLanguage) {
    ostrel::i18n::set_language("en");
    EXPECT_EQ(alert_title("NEGATIVE", 91), "NEGATIVE · impact 91");
    grouper.add(alert(1), t0);
    // Two alerts 1 s apart make a burst, so the summary is the English count text.
    EXPECT_EQ(grouper.add(alert(2), t0 + 1s).summary, "2 important news");
    ostrel::i18n::set_language("es");
    EXPECT_EQ(alert_title("NEGATIVO", 91), "NEGATIVO · impacto 91");
}

}  // namespace
