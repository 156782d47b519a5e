// The audio output opens for an alert or a reading and closes a while after the last one
// ends, leaving none of SDL's audio threads behind. SDL's disk driver records what each
// opening played (it starts its file again at every opening); the delay from the call to
// the first sound in the recording is printed.
#include "audio/mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/alerts.h"
#include "audio/speech_player.h"
#include "support/test_support.h"
#include "tone_engine.h"

namespace ostrel::audio {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::testing::wait_until;

const fs::path ASSET_SOUNDS = fs::path(OSTREL_TEST_SOURCE_DIR) / ".." / "assets" / "sounds";

// SDL's audio device threads of this process ("SDLAudioP1", ...).
int sdl_audio_threads() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) == 0) ++count;
    }
    return count;
}

bool has_sound(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char b : bytes) {
        if (b != 0) return true;
    }
    return false;
}

class MixerIdle : public ::testing::Test {
  protected:
    // Before anything opens the output.
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording().c_str(), 1);
        set_mixer_quiet(std::chrono::milliseconds(300));
    }
    static void TearDownTestSuite() { fs::remove(recording()); }

    static const std::string& recording() {
        static const std::string path =
            (fs::temp_directory_path() / ("ostrel-mixer-" + std::to_string(getpid()) + ".raw")).string();
        return path;
    }

    static void expect_closes() {
        EXPECT_TRUE(wait_until(
            [] { return !mixer_open() && SDL_WasInit(SDL_INIT_AUDIO) == 0 && sdl_audio_threads() == 0; }))
            << "the output stayed open";
    }

    // Prints and returns the milliseconds from `since` until the recording holds a sound.
    static double heard_after(Clock::time_point since, const char* what) {
        std::optional<double> delay;
        EXPECT_TRUE(wait_until([&] {
            if (!has_sound(recording())) return false;
            delay = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
            return true;
        })) << what << " was never heard";
        std::printf("%s heard %.0f ms after the call, on an output that was closed\n", what, delay.value_or(-1));
        return delay.value_or(-1);
    }
};

TEST_F(MixerIdle, EachAlertOpensTheClosedOutputWhichClosesAgainOnceItIsOver) {
    double now = 1000;
    AlertPlayer player([&now] { return now; });
    player.init(ASSET_SOUNDS.string());
    ASSERT_TRUE(player.usable());
    expect_closes();
    for (const char* sound : {"siren", "bell"}) {
        const auto start = Clock::now();
        ASSERT_TRUE(player.play(sound, true));
        EXPECT_TRUE(mixer_open());
        EXPECT_GE(heard_after(start, sound), 0);
        expect_closes();
        now += ALERT_COOLDOWN_SECONDS;
    }
}

TEST_F(MixerIdle, AReadingOpensTheOutputAndItClosesAfterTheReadingEnds) {
    expect_closes();
    const int rate = [] {
        const MixerUse use;
        int got = 0;
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&got, &format, &channels);
        return got;
    }();
    expect_closes();
    ostrel::testing::TempDir temp;
    auto engine = std::make_shared<ostrel::testing::ToneEngine>(
        rate, std::map<std::string, ostrel::testing::ToneEngine::Tone>{{"Um.", {1000, 300}}});
    SpeechPlayer player(engine, temp.path());
    const auto start = Clock::now();
    player.speak("Um.", true);
    EXPECT_GE(heard_after(start, "a headline"), 0);
    EXPECT_TRUE(wait_until([&] { return !player.is_speaking(); }));
    expect_closes();
}

}  // namespace
}  // namespace ostrel::audio
