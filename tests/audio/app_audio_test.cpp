// The App's side of audio on a real App: the alert and speech step of live items, the
// Alarm and Voice switches, and reading an article aloud. Sound goes to SDL's disk
// driver and is read back; speech uses an engine whose texts are constant levels.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "audio/audio.h"
#include "disk_output.h"
#include "feedview/feed_support.h"
#include "i18n/i18n.h"
#include "tone_engine.h"

using ostrel::App;
using ostrel::Json;
using namespace ostrel::testing;
namespace audio = ostrel::audio;

namespace {

const QString READ = QString::fromUtf8("🗣\u00a0Ler matéria");
const QString STOP = QString::fromUtf8("⏹\u00a0Parar leitura");
const QString AUDIO_FAIL = QString::fromUtf8("⚠ falha de áudio");

constexpr int16_t LONG_LEVEL = 1000;
constexpr int16_t NEXT_LEVEL = 2000;
constexpr int16_t SHORT_LEVEL = 3000;

// The alert cooldown's clock for the whole process: the test moves it past the
// cooldown before each step that may sound, and can make it fail.
struct TestClock {
    std::atomic<double> now{1000.0};
    std::atomic<bool> failing{false};
    void pass_cooldown() { now = now + 2 * audio::ALERT_COOLDOWN_SECONDS; }
};

TestClock& test_clock() {
    static TestClock clock;
    return clock;
}

// The speech engine of the process; texts without a tone fail to render (and stay silent).
const std::shared_ptr<ToneEngine>& engine() {
    static const auto tones =
        std::make_shared<ToneEngine>(DiskOutput::get().rate(), std::map<std::string, ToneEngine::Tone>{
                                                                   {"Primeira frase longa.", {LONG_LEVEL, 30000}},
                                                                   {"Segunda frase.", {NEXT_LEVEL, 300}},
                                                                   {"Curta.", {SHORT_LEVEL, 300}},
                                                               });
    return tones;
}

// Whether speech synthesised `text` (failed renders included).
bool rendered(const std::string& text) {
    const auto texts = engine()->rendered();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Whether a run of `level` lasting 0.1 s or more was played in the output from `from` on.
bool heard(int16_t level, std::size_t from) {
    auto& out = DiskOutput::get();
    if (from >= out.frames()) return false;
    for (const auto& run : level_runs(out.left(from, out.frames()), out.frames_of_ms(100))) {
        if (run.level == level) return true;
    }
    return false;
}

// The output from `from` on, once what was mixed before this call has reached the file.
std::vector<int16_t> output_since(std::size_t from) {
    auto& out = DiskOutput::get();
    const std::size_t now = out.frames();
    out.wait_past(now, out.frames_of_ms(500));
    return out.left(from, out.frames());
}

QString tag_label(App& app, const char* tag) {
    return tag_text(*part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed"), q(tag));
}

// A qualifying negative market item: the siren's rule applies.
Json alarming(const std::string& hash) {
    return news(hash, "Bolsa despenca", {{"sentimento", "negativo"}, {"impacto", 90}});
}

}  // namespace

class AudioAppTest : public QObject {
    Q_OBJECT

  private slots:
    // Before the first App: the mixer on the disk driver, the test clock and engine.
    void initTestCase() {
        neutral_language();
        DiskOutput::get();
        audio::init(OSTREL_TEST_SOURCE_DIR "/../assets/sounds", [] {
            if (test_clock().failing) throw std::runtime_error("the monotonic clock failed");
            return test_clock().now.load();
        });
        QVERIFY(audio::init_tts_on(engine()));
    }

    void init() {
        ostrel::i18n::set_language("pt");
        audio::set_language("pt");
    }

    void theSpeechVoiceFollowsTheInterfaceLanguage() {
        AppFixture f(R"({"language": "es"})");
        QCOMPARE(audio::active_voice(), std::string("es-MX-DaliaNeural"));
        f.app->change_language("en");
        QCOMPARE(audio::active_voice(), std::string("en-US-JennyNeural"));
    }

    void voiceGatesSpokenHeadlinesButNotReadingAloud() {
        SimApp s;
        QVERIFY(!s.app().preferences().switches().voice);
        s.publish(news("v1", "Manchete calada", {{"corpo", "Leitura pedida."}}));
        click_tag(s.feed(), q("ler_0"));
        QTRY_VERIFY_WITH_TIMEOUT(rendered("Leitura pedida."), 20000);
        // Jobs run in order: a spoken headline would have been synthesised first.
        QVERIFY(!rendered("Manchete calada"));

        click(part<QPushButton>(s.app().widgets(), "btn_voice"));
        QVERIFY(s.app().preferences().switches().voice);
        s.publish(news("v2", "Manchete falada"));
        QTRY_VERIFY_WITH_TIMEOUT(rendered("Manchete falada"), 20000);
    }

    void anItemWithoutArticleTextReadsItsHeadlineAndSummary() {
        SimApp s;
        s.publish(news("h1", "Sem corpo", {{"resumo", "Só o resumo"}, {"corpo", ""}}));
        click_tag(s.feed(), q("ler_0"));
        QTRY_VERIFY_WITH_TIMEOUT(rendered("Só o resumo"), 20000);
        QVERIFY(rendered("Sem corpo."));  // joined by ". ", then read one sentence at a time
    }

    void alarmGatesTheAlertAndReplayedItemsStaySilent() {
        AppFixture f;
        App& app = *f.app;
        test_clock().pass_cooldown();
        const std::size_t start = DiskOutput::get().quiet_start();
        deliver(app, {alarming("boot1")}, std::string(ostrel::feed::events::NEWS_BOOT.name));
        app.change_language("pt");  // redraws the feed from the remembered items
        QCOMPARE(app.feed().state().news_count, 1);
        click(part<QPushButton>(app.widgets(), "btn_alarm"));
        QVERIFY(!app.preferences().switches().alarm);
        deliver(app, {alarming("live1")});
        QCOMPARE(app.feed().state().news_count, 2);
        QCOMPARE(first_sound(output_since(start)), std::nullopt);

        // The switched-off alarm left the cooldown alone: the next item sounds at once.
        click(part<QPushButton>(app.widgets(), "btn_alarm"));
        const std::size_t before = DiskOutput::get().frames();
        deliver(app, {alarming("live2")});
        QVERIFY(first_sound(output_since(before)).has_value());
        QVERIFY(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->text() != AUDIO_FAIL);
    }

    void anAudioFailureShowsItsStatusAndKeepsTheItem() {
        AppFixture f;
        test_clock().pass_cooldown();
        test_clock().failing = true;
        deliver(*f.app, {alarming("fail1")});
        test_clock().failing = false;
        QCOMPARE(part<ostrel::ui::ElidingLabel>(f.app->widgets(), "connection_line")->text(), AUDIO_FAIL);
        QCOMPARE(f.app->feed().state().news_count, 1);
    }

    void readThenStopSilencesAndReadAgainReadsAfresh() {
        SimApp s;
        auto& out = DiskOutput::get();
        s.publish(news("r1", "Longa", {{"corpo", "Primeira frase longa. Segunda frase."}}));
        QCOMPARE(tag_label(s.app(), "ler_0"), READ);

        std::size_t start = out.quiet_start();
        click_tag(s.feed(), q("ler_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_label(s.app(), "ler_0"), STOP, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(heard(LONG_LEVEL, start), 20000);

        click_tag(s.feed(), q("ler_0"));
        const std::size_t stop_frame = out.frames();
        QCOMPARE(tag_label(s.app(), "ler_0"), READ);
        QVERIFY(!audio::is_speaking());
        // The halt comes at the playing loop's next look; a bound far above it.
        QVERIFY(out.wait_past(stop_frame, out.frames_of_ms(3000)));
        const std::size_t settled = stop_frame + out.frames_of_ms(2000);
        QVERIFY(!heard(LONG_LEVEL, settled));
        QVERIFY(!heard(NEXT_LEVEL, start));  // the sentence waiting in the hand-off never played

        // Loaded now: the second click reads at once, from the first sentence.
        start = out.frames();
        click_tag(s.feed(), q("ler_0"));
        QCOMPARE(tag_label(s.app(), "ler_0"), STOP);
        QVERIFY(audio::is_speaking());
        QTRY_VERIFY_WITH_TIMEOUT(heard(LONG_LEVEL, start), 20000);
        click_tag(s.feed(), q("ler_0"));
        QCOMPARE(tag_label(s.app(), "ler_0"), READ);
        QCOMPARE(s.sim.requests("/api/news/r1").size(), size_t{1});
    }

    void theReadLabelReturnsWhenTheReadingEndsByItself() {
        SimApp s;
        s.publish(news("e1", "Breve", {{"corpo", "Curta."}}));
        const std::size_t start = DiskOutput::get().quiet_start();
        click_tag(s.feed(), q("ler_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_label(s.app(), "ler_0"), STOP, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(tag_label(s.app(), "ler_0"), READ, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(heard(SHORT_LEVEL, start), 20000);
        QVERIFY(!audio::is_speaking());
    }
};

QTEST_MAIN(AudioAppTest)
#include "app_audio_test.moc"
