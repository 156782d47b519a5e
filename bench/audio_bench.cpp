// The calling thread's share of audio: a `speak` call (planning and hand-over to the
// speech worker) and a whole alert step (rule, cooldown, starting the chunk, speak),
// in microseconds. Synthesis and playback run on the speech threads and the mixer's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "audio/alert_step.h"
#include "audio/alerts.h"
#include "audio/espeak_engine.h"
#include "audio/speech_player.h"
#include "support/measure.h"

namespace {

using namespace ostrel;
using ostrel::testing::ms_since;
using ostrel::testing::thread_cpu_ms;

constexpr const char* HEADLINE = "Petrobras sobe 3% após anúncio de recompra de ações. Fed holds rates steady.";
constexpr int STOP_EVERY = 50;  // keeps the job queue short between measured calls

std::unique_ptr<audio::SpeechPlayer> speech_player() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string why;
    auto engine = audio::EspeakEngine::load(why);
    return std::make_unique<audio::SpeechPlayer>(engine);
}

// Runs `call` once per iteration and reports its wall and thread CPU medians.
template <typename Call>
void measure(benchmark::State& state, audio::SpeechPlayer& speech, Call call) {
    std::vector<double> wall;
    std::vector<double> cpu;
    int n = 0;
    for (auto _ : state) {
        const auto start = ostrel::testing::Clock::now();
        const double cpu_start = thread_cpu_ms();
        call();
        cpu.push_back((thread_cpu_ms() - cpu_start) * 1000);
        wall.push_back(ms_since(start) * 1000);
        state.SetIterationTime(wall.back() / 1e6);
        if (++n % STOP_EVERY == 0) speech.stop_speaking();
    }
    speech.stop_speaking();
    state.counters["median_us"] = ostrel::testing::median(wall);
    state.counters["median_cpu_us"] = ostrel::testing::median(cpu);
}

void BM_SpeakCall(benchmark::State& state) {
    auto speech = speech_player();
    measure(state, *speech, [&] { speech->speak(HEADLINE, true); });
}
BENCHMARK(BM_SpeakCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_AlertStep(benchmark::State& state) {
    auto speech = speech_player();
    double now = 0;
    audio::AlertPlayer alerts([&] { return now; });
    alerts.init((std::filesystem::path(OSTREL_SOURCE_DIR) / "assets" / "sounds").string());
    const feed::NewsItem item = Json{{"sentimento", "negativo"}, {"impacto", 80}, {"manchete", HEADLINE}};
    measure(state, *speech, [&] {
        now += audio::ALERT_COOLDOWN_SECONDS;  // every step starts the siren
        audio::run_alert_step(alerts, speech.get(), audio::decide_alert(item, true, true), HEADLINE, {true, true});
    });
    state.counters["sounds_usable"] = alerts.usable();
}
BENCHMARK(BM_AlertStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
