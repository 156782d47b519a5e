// Speech playback on the real mixer (SDL's disk driver) with an engine whose every
// text is one constant level: the output tells what played, in which order, and when
// it fell silent.
#include "audio/speech_player.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/espeak_engine.h"
#include "disk_output.h"
#include "support/test_support.h"
#include "tone_engine.h"

namespace ostrel::audio {
namespace {

using testing::DiskOutput;
using testing::ToneEngine;

// Shortest constant-level run that counts as a heard text; shorter runs, such as a buffer cut off
// at a stop, are ignored by levels_heard.
constexpr std::size_t MIN_RUN_FRAMES = 2000;

class SpeechPlayback : public ::testing::Test {
  protected:
    // The output object outlives each test, so every frame count here is measured from the
    // position quiet_start gives.
    void SetUp() override { start_ = DiskOutput::get().quiet_start(); }

    // The tone engine uses the output's own rate, so its frames_of matches output frames exactly;
    // the player writes its temporary files into this test's directory.
    void start(std::map<std::string, ToneEngine::Tone> tones, std::set<std::string> failing = {}) {
        engine_ = std::make_shared<ToneEngine>(DiskOutput::get().rate(), std::move(tones), std::move(failing));
        player_ = std::make_unique<SpeechPlayer>(engine_, temp_.path());
    }

    std::vector<int16_t> output() const {
        auto& out = DiskOutput::get();
        return out.left(start_, out.frames());
    }

    // Levels in playback order. None of the expected lists has a zero level, so silence between
    // texts does not appear as a run.
    std::vector<int16_t> levels_heard() const {
        std::vector<int16_t> levels;
        for (const auto& run : testing::level_runs(output(), MIN_RUN_FRAMES)) levels.push_back(run.level);
        return levels;
    }

    bool heard(int16_t level) const {
        const auto levels = levels_heard();
        return std::find(levels.begin(), levels.end(), level) != levels.end();
    }

    // Waits until the job queue has run dry and every temporary file is gone.
    void expect_finished_and_clean() {
        // is_speaking is checked first because the temporary files are only expected to be gone
        // once the queue has run dry.
        EXPECT_TRUE(ostrel::testing::wait_until([&] { return !player_->is_speaking(); }));
        EXPECT_TRUE(ostrel::testing::wait_until([&] { return std::filesystem::is_empty(temp_.path()); }))
            << "a temporary file of the job remained";
    }

    // A fresh directory per test, so any leftover file can only belong to this test's jobs.
    ostrel::testing::TempDir temp_;
    std::shared_ptr<ToneEngine> engine_;
    std::unique_ptr<SpeechPlayer> player_;
    std::size_t start_ = 0;
};

// Three headlines are queued and then an article, which read_aloud splits into two sentences. All
// five must play in queue order, with no gap in is_speaking.
TEST_F(SpeechPlayback, HeadlinesThenArticlePlayInOrderWhileSpeakingStaysSet) {
    start({{"Um.", {1000, 300}},
           {"Dois.", {2000, 300}},
           {"Tres.", {3000, 300}},
           {"Artigo um.", {4000, 300}},
           {"Artigo dois.", {5000, 300}}});
    player_->speak("Um.", true);
    player_->speak("Dois.", true);
    player_->speak("Tres.", true);
    player_->read_aloud("Artigo um. Artigo dois.");
    // is_speaking is sampled at every poll, so a single false reading before the last level fails
    // the test.
    bool speaking_throughout = true;
    EXPECT_TRUE(ostrel::testing::wait_until([&] {
        speaking_throughout = speaking_throughout && player_->is_speaking();
        return heard(5000);
    }));
    EXPECT_TRUE(speaking_throughout) << "is_speaking went false before the article's last sentence played";
    expect_finished_and_clean();
    EXPECT_EQ(levels_heard(), (std::vector<int16_t>{1000, 2000, 3000, 4000, 5000}));
}

// A 10 s headline is cut short, and the two waiting headlines must be neither heard nor rendered.
TEST_F(SpeechPlayback, StopSilencesPlaybackAndDropsWaitingHeadlines) {
    start({{"Longa.", {1000, 10000}}, {"Espera um.", {2000, 300}}, {"Espera dois.", {3000, 300}}});
    player_->speak("Longa.", true);
    player_->speak("Espera um.", true);
    player_->speak("Espera dois.", true);
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(1000); }));

    auto& out = DiskOutput::get();
    player_->stop_speaking();
    // The stop point is taken in test-relative frames right after stop_speaking returns.
    const std::size_t stop_frame = out.frames() - start_;
    EXPECT_FALSE(player_->is_speaking());
    expect_finished_and_clean();
    // Lets 1.5 s more of output be written, so any sound leaking past the stop would show.
    ASSERT_TRUE(out.wait_past(start_ + stop_frame, out.frames_of_ms(1500)));

    // A minimum length of 1 makes even a short trailing fragment count as a second run.
    const auto heard_runs = testing::level_runs(output(), 1);
    ASSERT_EQ(heard_runs.size(), 1u) << "only the long headline may be heard";
    const std::size_t end = heard_runs[0].start + heard_runs[0].length;
    RecordProperty("sound_after_stop_ms",
                   std::to_string((static_cast<long>(end) - static_cast<long>(stop_frame)) * 1000 / out.rate()));
    // The halt comes at the next 50 ms look; a mixer buffer or two may follow it.
    EXPECT_LT(end, stop_frame + out.frames_of_ms(500)) << "audio went on after the stop";
    // Only the long text reached the engine, so the waiting jobs were dropped before synthesis
    // rather than after it.
    EXPECT_EQ(engine_->rendered(), std::vector<std::string>{"Longa."}) << "waiting headlines were synthesised";
}

TEST_F(SpeechPlayback, HeadlineHandedOverRightAfterAStopIsSpokenInFull) {
    start({{"Longa.", {1000, 10000}}, {"Nova.", {2000, 600}}});
    player_->read_aloud("Longa.");
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(1000); }));
    player_->stop_speaking();
    player_->speak("Nova.", true);
    // is_speaking must already be true when speak returns, before any playback starts.
    EXPECT_TRUE(player_->is_speaking());
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(2000) && !player_->is_speaking(); }));
    expect_finished_and_clean();

    const auto runs = testing::level_runs(output(), MIN_RUN_FRAMES);
    ASSERT_EQ(runs.size(), 2u) << "the stopped job must not resume";
    EXPECT_EQ(runs[1].level, 2000);
    // The second run lasts the whole tone, so no part of the new headline was cut by the preceding
    // stop.
    EXPECT_EQ(runs[1].length, engine_->frames_of("Nova."));
}

// A stop with nothing running must not stay pending and cancel the job that follows it.
TEST_F(SpeechPlayback, StopWithNothingRunningDoesNotTouchTheNextJob) {
    start({{"Depois.", {1000, 300}}});
    player_->stop_speaking();
    player_->speak("Depois.", true);
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(1000) && !player_->is_speaking(); }));
    expect_finished_and_clean();
}

// "Segundo." fails to render. All three texts are still attempted, and the failed one is simply
// missing from the output.
TEST_F(SpeechPlayback, FailedSegmentIsSkippedAndTheRestPlays) {
    start({{"Primeiro.", {1000, 300}}, {"Segundo.", {2000, 300}}, {"Terceiro.", {3000, 300}}}, {"Segundo."});
    player_->read_aloud("Primeiro. Segundo. Terceiro.");
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(3000); }));
    expect_finished_and_clean();
    EXPECT_EQ(levels_heard(), (std::vector<int16_t>{1000, 3000}));
    EXPECT_EQ(engine_->rendered(), (std::vector<std::string>{"Primeiro.", "Segundo.", "Terceiro."}));
}

// A headline passed false as its second argument is never rendered, and an empty article starts no
// job, so is_speaking stays false until the real article.
TEST_F(SpeechPlayback, VoiceSwitchGatesHeadlinesOnlyAndEmptyArticlesAreIgnored) {
    start({{"Manchete.", {1000, 300}}, {"Artigo.", {2000, 300}}});
    player_->speak("Manchete.", false);
    player_->read_aloud("");
    EXPECT_FALSE(player_->is_speaking());
    player_->read_aloud("Artigo.");
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return heard(2000); }));
    expect_finished_and_clean();
    EXPECT_EQ(engine_->rendered(), std::vector<std::string>{"Artigo."});
}

// With EspeakEngine the levels are unknown, so only the presence of some sound is checked; load
// writes its failure reason into why.
TEST_F(SpeechPlayback, EmbeddedEngineSpeaksAHeadlineAloud) {
    std::string why;
    auto espeak = EspeakEngine::load(why);
    ASSERT_NE(espeak, nullptr) << why;
    player_ = std::make_unique<SpeechPlayer>(espeak, temp_.path());
    player_->speak("Petrobras sobe três por cento.", true);
    ASSERT_TRUE(ostrel::testing::wait_until([&] { return testing::first_sound(output()).has_value(); }));
    expect_finished_and_clean();
}

}  // namespace
}  // namespace ostrel::audio
