// Alert sounds on the real mixer (SDL's disk driver): the decision of the alert step,
// the shared cooldown on a fake clock, and what reaches the output.
#include "audio/alerts.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/alert_step.h"
#include "disk_output.h"
#include "support/test_support.h"

namespace ostrel::audio {
namespace {

using testing::DiskOutput;
namespace fs = std::filesystem;

const fs::path ASSET_SOUNDS = fs::path(OSTREL_TEST_SOURCE_DIR) / ".." / "assets" / "sounds";

// Either value may be null, text or a fraction, to test how the decision reads it; the headline is
// fixed.
feed::NewsItem item(Json sentiment, Json impact) {
    return Json{{"sentimento", sentiment}, {"impacto", impact}, {"manchete", "Manchete"}};
}

// One row: the item's sentiment and impact, whether it is live and financial, and the sound the
// rule table must pick, if any.
struct DecisionCase {
    const char* name;
    Json sentiment;
    Json impact;
    bool live;
    bool financial;
    std::optional<std::string_view> sound;
};

class DecideAlert : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecideAlert, FollowsTheRuleTable) {
    const auto& c = GetParam();
    const AlertDecision decision = decide_alert(item(c.sentiment, c.impact), c.live, c.financial);
    EXPECT_EQ(decision.sound, c.sound);
    EXPECT_EQ(decision.speak, c.live) << "every live item, and only live items, hands its headline to speech";
}

// The rows pin the thresholds: negative items sound the siren from impact 60, positive ones the
// bell from 75. 74.9 is truncated to 74 and stays silent, the text "61" counts as 61, a missing
// impact counts as zero, and unknown or missing sentiment counts as neutral. Non-financial or
// non-live items never sound. Each row's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Rules, DecideAlert,
    ::testing::Values(DecisionCase{"negative_60_siren", "negativo", 60, true, true, "siren"},
                      DecisionCase{"negative_59_nothing", "negativo", 59, true, true, std::nullopt},
                      DecisionCase{"positive_75_bell", "positivo", 75, true, true, "bell"},
                      DecisionCase{"positive_74_nothing", "positivo", 74, true, true, std::nullopt},
                      DecisionCase{"neutral_100_nothing", "neutro", 100, true, true, std::nullopt},
                      DecisionCase{"capitals_count", "NEGATIVO", 60, true, true, "siren"},
                      DecisionCase{"unknown_sentiment_neutral", "misto", 100, true, true, std::nullopt},
                      DecisionCase{"absent_sentiment_neutral", nullptr, 100, true, true, std::nullopt},
                      DecisionCase{"impact_as_text", "negativo", "61", true, true, "siren"},
                      DecisionCase{"fraction_truncated", "positivo", 74.9, true, true, std::nullopt},
                      DecisionCase{"absent_impact_zero", "negativo", nullptr, true, true, std::nullopt},
                      DecisionCase{"non_financial_never", "negativo", 100, true, false, std::nullopt},
                      DecisionCase{"boot_or_rebuild_silent", "negativo", 100, false, true, std::nullopt},
                      DecisionCase{"gap_item_live", "positivo", 90, true, true, "bell"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fake monotonic clock the test moves by hand.
struct FakeClock {
    double now = 1000.0;
    // The returned function captures this object, so the FakeClock must outlive any player holding
    // it; moving `now` moves what the player reads.
    MonoClock fn() {
        return [this] { return now; };
    }
};

class AlertOutput : public ::testing::Test {
  protected:
    // Each test reads the shared disk output only from the position taken here.
    void SetUp() override { start_ = DiskOutput::get().quiet_start(); }

    // A sounds directory holding copies of the named assets.
    void use_sounds(std::initializer_list<const char*> names) {
        for (const char* name : names) fs::copy_file(ASSET_SOUNDS / name, fs::path(dir_.path()) / name);
        // init reads the directory after the copies, so the player sees exactly the listed sounds.
        player_.init(dir_.path().string());
    }

    // Samples of the named asset as the mixer plays them (converted to its format).
    std::vector<int16_t> reference(const char* name) const {
        Mix_Chunk* chunk = Mix_LoadWAV((ASSET_SOUNDS / name).string().c_str());
        EXPECT_NE(chunk, nullptr);
        const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
        std::vector<int16_t> left;
        // The buffer holds interleaved stereo 16-bit samples, alen / 2 in all, with each even
        // index a left sample; the bound i + 1 keeps only whole left-right pairs.
        for (std::size_t i = 0; i + 1 < chunk->alen / 2; i += 2) left.push_back(samples[i]);
        Mix_FreeChunk(chunk);
        return left;
    }

    // The output from the start of the test, once `ms` more of it has been written.
    std::vector<int16_t> output_for(int ms) const {
        auto& out = DiskOutput::get();
        // A timeout fails the check, but the frames written so far are still returned.
        EXPECT_TRUE(out.wait_past(start_, out.frames_of_ms(ms)));
        return out.left(start_, start_ + out.frames_of_ms(ms));
    }

    bool step(const feed::NewsItem& news, bool alarm) {
        // The item is decided as live and financial; only the alarm flag varies, and the second
        // flag is always false.
        return run_alert_step(player_, nullptr, decide_alert(news, true, true), "Manchete", {alarm, false});
    }

    ostrel::testing::TempDir dir_;
    FakeClock clock_;
    // Declared after clock_, so the clock exists when the player takes its function.
    AlertPlayer player_{clock_.fn()};
    std::size_t start_ = 0;
};

// The output, from its first sound on, is exactly `expected` from its first sound on.
void expect_plays_exactly(const std::vector<int16_t>& output, const std::vector<int16_t>& expected) {
    // Both signals are aligned at their first non-silent sample, so any delay before the mixer
    // starts does not matter.
    const auto out_start = testing::first_sound(output);
    const auto ref_start = testing::first_sound(expected);
    ASSERT_TRUE(out_start.has_value()) << "the output stayed silent";
    ASSERT_TRUE(ref_start.has_value());
    // Every sample of the sound from its start must match; extra output after it is allowed.
    const std::size_t length = expected.size() - *ref_start;
    ASSERT_GE(output.size() - *out_start, length) << "the output ended before the sound did";
    for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(output[*out_start + i], expected[*ref_start + i]) << "at frame " << i << " of the sound";
    }
}

void expect_silent(const std::vector<int16_t>& output) { EXPECT_EQ(testing::first_sound(output), std::nullopt); }

TEST_F(AlertOutput, QualifyingNegativeItemPutsTheSirenInTheOutput) {
    use_sounds({"siren.wav", "bell.wav", "beep.wav"});
    ASSERT_TRUE(player_.usable());
    EXPECT_TRUE(step(item("negativo", 80), true));
    expect_plays_exactly(output_for(2500), reference("siren.wav"));
}

TEST_F(AlertOutput, NeutralItemPutsNothing) {
    use_sounds({"siren.wav", "bell.wav", "beep.wav"});
    EXPECT_TRUE(step(item("neutro", 100), true));
    expect_silent(output_for(2000));
}

TEST_F(AlertOutput, SecondAlertFiveSecondsLaterIsDropped) {
    use_sounds({"siren.wav", "bell.wav", "beep.wav"});
    step(item("negativo", 90), true);
    // Five seconds is inside the 20 s cooldown, so the bell is refused.
    clock_.now += 5;
    step(item("positivo", 90), true);
    // Any bell mixed in would change the siren's samples.
    expect_plays_exactly(output_for(2500), reference("siren.wav"));
}

TEST_F(AlertOutput, AlarmOffPlaysNothing) {
    use_sounds({"siren.wav", "bell.wav", "beep.wav"});
    step(item("negativo", 90), false);
    expect_silent(output_for(2000));
}

// beep.wav alone makes the player usable, yet neither the siren nor the bell has a file to play.
TEST_F(AlertOutput, OnlyBeepPresentIsUsableAndSilent) {
    use_sounds({"beep.wav"});
    EXPECT_TRUE(player_.usable());
    step(item("negativo", 90), true);
    step(item("positivo", 90), true);
    expect_silent(output_for(2000));
}

TEST_F(AlertOutput, NoSoundFilesLeavesTheMixerUnusable) {
    player_.init(dir_.path().string());
    EXPECT_FALSE(player_.usable());
    EXPECT_FALSE(player_.play("beep", true));
}

// One unreadable file makes init mark the whole player unusable, even with the siren present.
TEST_F(AlertOutput, BrokenFileTurnsAlertsOff) {
    use_sounds({"siren.wav"});
    ostrel::testing::write_file(dir_.file("bell.wav"), "not a wave file");
    AlertPlayer player(clock_.fn());
    player.init(dir_.path().string());
    EXPECT_FALSE(player.usable());
    EXPECT_FALSE(player.play("siren", true));
}

// One call to play, and whether it must be let through.
struct Press {
    double at;  // seconds after the first press
    const char* sound;
    bool alarm;
    bool let_through;
};

// The cooldown on a fake clock: one alert every 20 s, whatever the sound; a press with
// the alarm off does not use it up.
TEST_F(AlertOutput, CooldownIsSharedAndOnlyUsedByAlertsLetThrough) {
    use_sounds({"siren.wav", "bell.wav", "beep.wav"});
    // With the alarm off the press is refused, and a press one second later still plays. A sound
    // with no file is refused without starting the cooldown, so the beep at +1 s plays. 19.9 s is
    // still inside the cooldown, and 20 s reaches its end.
    const std::vector<std::vector<Press>> sequences{
        {{0, "siren", true, true}, {5, "bell", true, false}, {21, "bell", true, true}},
        {{0, "siren", true, true}, {19.9, "siren", true, false}, {20, "siren", true, true}},
        {{0, "siren", false, false}, {1, "siren", true, true}},
        {{0, "nonexistent", true, false}, {1, "beep", true, true}},
    };
    for (const auto& sequence : sequences) {
        // Each sequence gets its own clock and player, so one sequence's cooldown cannot carry
        // into the next.
        FakeClock clock;
        AlertPlayer player(clock.fn());
        player.init(dir_.path().string());
        const double start = clock.now;
        for (const auto& press : sequence) {
            clock.now = start + press.at;
            EXPECT_EQ(player.play(press.sound, press.alarm), press.let_through)
                << press.sound << " at +" << press.at << " s, alarm " << press.alarm;
        }
    }
}

}  // namespace
}  // namespace ostrel::audio
