// The speech engines: the embedded espeak-ng engine (its WAV measured by reading the
// samples), the neural engine against a fake speech service on loopback, and the
// choice between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/engine_choice.h"
#include "audio/espeak_engine.h"
#include "audio/neural_engine.h"
#include "audio/speech_plan.h"
#include "fake_speech_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace ostrel::audio {
namespace {

using ostrel::testing::FakeSpeechServer;

struct Wav {
    int rate = 0;
    std::vector<int16_t> samples;
};

// Reads a 16-bit mono WAV file as written by write_wav (44-byte header).
Wav read_wav(const std::string& path) {
    const std::string bytes = ostrel::testing::read_file(path);
    Wav wav;
    // RIFF at offset 0 and the data tag at 36 mark the 44-byte layout; anything else yields rate 0
    // and no samples, which the callers' checks reject.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return wav;
    std::uint32_t rate = 0;
    // The sample rate sits at byte 24 of that header.
    std::memcpy(&rate, bytes.data() + 24, 4);
    wav.rate = static_cast<int>(rate);
    // A trailing odd byte is dropped: 44 + 101 bytes give 50 samples.
    wav.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
    return wav;
}

int peak(const std::vector<int16_t>& samples) {
    int top = 0;
    // Widened to int first, so -32768 has a representable absolute value.
    for (int16_t s : samples) top = std::max(top, std::abs(static_cast<int>(s)));
    return top;
}

std::shared_ptr<EspeakEngine> espeak() {
    std::string why;
    auto engine = EspeakEngine::load(why);
    // EXPECT rather than ASSERT because a fatal assertion cannot return a value; callers ASSERT on
    // the result.
    EXPECT_NE(engine, nullptr) << why;
    return engine;
}

TEST(EspeakEngine, RendersAudibleSpeechForEveryVoice) {
    auto engine = espeak();
    ASSERT_NE(engine, nullptr);
    ostrel::testing::TempDir dir;
    for (const auto& [lang, voice] : VOICE_BY_LANG) {
        const std::string path = dir.file(std::string(lang) + ".wav");
        ostrel::testing::write_file(path, "");
        ASSERT_TRUE(engine->render("Petrobras sobe três por cento", std::string(voice), TTS_RATE, path)) << voice;
        const Wav wav = read_wav(path);
        EXPECT_GT(wav.rate, 0) << voice;
        // Mono, so rate / 2 samples is half a second: at 22050 Hz, more than 11025 samples are
        // required.
        EXPECT_GT(wav.samples.size(), static_cast<std::size_t>(wav.rate) / 2) << voice;
        // A peak above 1000 tells audible speech from silence or near silence.
        EXPECT_GT(peak(wav.samples), 1000) << voice << " rendered silence";
    }
}

TEST(EspeakEngine, FasterRateGivesShorterSpeech) {
    auto engine = espeak();
    ASSERT_NE(engine, nullptr);
    ostrel::testing::TempDir dir;
    const std::string text = "O dólar fechou em alta de um por cento frente ao real nesta sexta-feira.";
    engine->render(text, std::string(TTS_VOICE), "+0%", dir.file("normal.wav"));
    engine->render(text, std::string(TTS_VOICE), TTS_RATE, dir.file("fast.wav"));
    const auto normal = read_wav(dir.file("normal.wav")).samples.size();
    const auto fast = read_wav(dir.file("fast.wav")).samples.size();
    ASSERT_GT(normal, 0u);
    // The faster rate must shorten the speech by more than 15%: 100000 samples at "+0%" allow
    // fewer than 85000.
    EXPECT_LT(static_cast<double>(fast), 0.85 * static_cast<double>(normal));
}

TEST(EspeakEngine, LanguageOfAVoiceIdentifier) {
    EXPECT_EQ(espeak_language("pt-BR-ThalitaNeural"), "pt-br");
    EXPECT_EQ(espeak_language("en-US-JennyNeural"), "en-us");
    EXPECT_EQ(espeak_language("es-MX-DaliaNeural"), "es-mx");
    EXPECT_EQ(espeak_language("pt"), "pt");
}

TEST(RatePercent, ReadsSignedPercentages) {
    EXPECT_EQ(rate_percent("+40%"), 40);
    EXPECT_EQ(rate_percent("-10%"), -10);
    EXPECT_EQ(rate_percent("+0%"), 0);
    // Missing sign, missing percent, no digits, a non-digit and an overflowing number all read as
    // 0.
    for (const char* bad : {"", "40%", "+40", "+%", "+4x%", "+99999999999%"}) EXPECT_EQ(rate_percent(bad), 0) << bad;
}

class NeuralEngineTest : public ::testing::Test {
  protected:
    // The default key lets the header test compare the exact Bearer value; passing "" covers the
    // keyless case.
    NeuralEngine engine(const std::string& key = "sk-secret-4711") {
        return NeuralEngine({server_.url(), key, "", 2, 1});
    }
    bool render(NeuralEngine& e) {
        // Emptied before each render, so the file shows only what this render wrote.
        ostrel::testing::write_file(file(), "");
        return e.render("Fed holds rates steady.", "en-US-JennyNeural", TTS_RATE, file());
    }
    std::string file() const { return dir_.file("segment.mp3"); }

    FakeSpeechServer server_;
    ostrel::testing::TempDir dir_;
};

TEST_F(NeuralEngineTest, SendsTheSpeechRequestAndWritesTheReply) {
    auto e = engine();
    ASSERT_TRUE(render(e));
    EXPECT_EQ(ostrel::testing::read_file(file()), FakeSpeechServer::AUDIO);
    const Json body = Json::parse(server_.last_body());
    EXPECT_EQ(body["input"], "Fed holds rates steady.");
    EXPECT_EQ(body["voice"], "en-US-JennyNeural");
    // The rate string reaches the service as a numeric speed.
    EXPECT_EQ(body["speed"].get<double>(), 1.4);
    EXPECT_EQ(body["response_format"], "mp3");
    EXPECT_FALSE(body.contains("model"));
    EXPECT_EQ(server_.last_authorization(), "Bearer sk-secret-4711");
}

TEST_F(NeuralEngineTest, WithoutKeySendsNoAuthorization) {
    auto e = engine("");
    ASSERT_TRUE(render(e));
    EXPECT_EQ(server_.last_authorization(), "");
}

TEST_F(NeuralEngineTest, ServerErrorSlowReplyAndNoServerFailTheSegmentWithoutLoggingTheKey) {
    ostrel::testing::LogCapture log;
    struct Case {
        const char* name;
        FakeSpeechServer::Mode mode;
        std::string url;
    };
    // Three ways to fail: an HTTP 500, a reply held past the client's read limit, and a loopback
    // port where no server is expected, so the connection is refused.
    const std::vector<Case> cases{
        {"500", FakeSpeechServer::Mode::ServerError, server_.url()},
        {"slow", FakeSpeechServer::Mode::Slow, server_.url()},
        {"refused", FakeSpeechServer::Mode::Audio, "http://127.0.0.1:1/v1/audio/speech"},
    };
    for (const auto& c : cases) {
        server_.set_mode(c.mode);
        // A fresh engine per case, built after the mode is set, so each case sees only its own
        // failure.
        NeuralEngine e({c.url, "sk-secret-4711", "", 2, 1});
        EXPECT_FALSE(render(e)) << c.name;
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("Síntese neural falhou: HTTP 500"), std::string::npos) << text;
    EXPECT_NE(text.find("Síntese neural falhou: timeout"), std::string::npos) << text;
    // The key, used in all three cases, must not appear anywhere in the captured log.
    EXPECT_EQ(text.find("sk-secret-4711"), std::string::npos) << "the key reached the log";
}

struct ChoiceCase {
    const char* name;
    Json conf;
    bool neural;
    const char* line_part;
};

class ChooseEngine : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseEngine, PicksByConfiguration) {
    const auto& c = GetParam();
    const EngineChoice choice = choose_engine(c.conf);
    ASSERT_NE(choice.engine, nullptr);
    // The engine's type shows which engine was chosen, and the file suffix must agree: ".mp3" for
    // neural, ".wav" for espeak-ng.
    EXPECT_EQ(dynamic_cast<NeuralEngine*>(choice.engine.get()) != nullptr, c.neural);
    EXPECT_EQ(choice.engine->file_suffix(), c.neural ? ".mp3" : ".wav");
    EXPECT_NE(choice.line.find(c.line_part), std::string::npos) << choice.line;
    // Every key in these cases begins with "sk-", so no key may leak into the status line.
    EXPECT_EQ(choice.line.find("sk-"), std::string::npos);
}

// Each case's name becomes its test name, so a failure names the configuration.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChooseEngine,
    ::testing::Values(
        ChoiceCase{"no_address_embedded", Json::object(), false, "espeak-ng (nenhum tts_url"},
        ChoiceCase{"blank_address_embedded", Json{{"tts_url", "   "}}, false, "nenhum tts_url"},
        ChoiceCase{"not_web_address_embedded", Json{{"tts_url", "ftp://x/speech"}}, false, "não é um endereço"},
        ChoiceCase{"address_neural", Json{{"tts_url", "https://tts.example/v1/audio/speech"}, {"tts_key", "sk-1"}},
                   true, "motor neural"},
        // The key goes only over https or to this machine, as the update does.
        ChoiceCase{"key_over_plain_http_embedded",
                   Json{{"tts_url", "http://tts.example/v1/audio/speech"}, {"tts_key", "sk-1"}}, false,
                   "espeak-ng (tts_key só é enviada por https ou a um endereço local)"},
        ChoiceCase{"key_to_loopback_neural",
                   Json{{"tts_url", "http://127.0.0.1:8880/v1/audio/speech"}, {"tts_key", "sk-1"}}, true,
                   "motor neural"},
        ChoiceCase{"plain_http_without_key_neural", Json{{"tts_url", "http://tts.example/v1/audio/speech"}}, true,
                   "motor neural"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::audio
