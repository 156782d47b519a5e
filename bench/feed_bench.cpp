// Figures for the feed as the client draws it, on a real App (offscreen): the rebuild of
// 600 remembered items, one live item at the 6,000-line cap with exact trimming, the 50
// boot items of one pump pass, and resident memory at the cap. Each reports its target
// from the design next to the measured value (target_* counters).
#include <QCoreApplication>
#include <QImage>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "feedview/feed_controller.h"
#include "feedview/tagged_text.h"
#include "storage/applog.h"
#include "support/measure.h"

namespace {

using namespace ostrel::testing;  // measurements

using ostrel::App;
using ostrel::Json;

Json feed_item(int i) {
    static const char* SENTIMENTS[] = {"negativo", "positivo", "neutro"};
    const std::string n = std::to_string(i);
    return Json{{"hash", "bench" + n},
                {"sentimento", SENTIMENTS[i % 3]},
                {"impacto", 40 + i % 60},
                {"ts", "2025-03-14T12:05:00Z"},
                {"manchete", "Ibovespa fecha em alta com fluxo estrangeiro e queda dos juros, item " + n},
                {"resumo",
                 "Investidores estrangeiros ampliaram posições em ações de commodities e bancos, "
                 "enquanto a curva de juros futuros recuou após dados de inflação abaixo do esperado."},
                {"ativos", "PETR4, VALE3, Dólar"},
                {"fonte", "InfoMoney"},
                {"link", "https://www.infomoney.com.br/mercados/ibovespa-fecha-em-alta-item-" + n}};
}

// One App for every benchmark, with its own data directory, no relay and no journal. It
// is never destroyed: it must not outlive the QApplication, and the process ends here.
App& bench_app() {
    static App* app = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("ostrel-feed-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ostrel::applog::setup_with((dir / "ostrel.log").string(), false);
        std::ofstream((dir / "config.json").string())
            << R"({"token": "bench", "relay_host": "http://127.0.0.1:9", "log_text": false, "log_excel": false})";
        auto* made = new App((dir / "config.json").string());
        made->root()->show();
        QCoreApplication::processEvents();
        return made;
    }();
    return *app;
}

ostrel::feedview::TaggedTextView& feed_view() {
    return *bench_app().widgets().findChild<ostrel::feedview::TaggedTextView*>(QStringLiteral("feed"));
}

void paint() {
    auto& view = feed_view();
    static QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
}

int next_item = 0;

void fill_to_cap() {
    App& app = bench_app();
    app.feed().clear_feed();
    while (feed_view().line_count() < ostrel::feedview::FeedState::FEED_MAX_LINES)
        app.feed().insert_news(feed_item(next_item++), false);
    QCoreApplication::processEvents();
}

void BM_FeedRebuild600(benchmark::State& state) {
    App& app = bench_app();
    app.feed().clear_feed();
    for (int i = 0; i < 600; ++i) app.feed().insert_news(feed_item(next_item++), true);
    QCoreApplication::processEvents();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        app.feed().rebuild_feed();
        paint();
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(ms_since(start));
        state.SetIterationTime(wall.back() / 1000.0);
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(wall);
    state.counters["median_cpu_ms"] = median(cpu);
    state.counters["target_ms"] = 40;
    state.counters["items"] = app.feed().state().news_count;
}
BENCHMARK(BM_FeedRebuild600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One live item at the cap: drawn, trimmed exactly, scrolled to; with paint=1 the screen
// is drawn as the next event-loop pass would.
void BM_FeedInsertAtCap(benchmark::State& state) {
    const bool with_paint = state.range(0) != 0;
    App& app = bench_app();
    fill_to_cap();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Json item = feed_item(next_item++);
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        app.feed().insert_news(item, false);
        if (with_paint) paint();
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(ms_since(start));
        state.SetIterationTime(wall.back() / 1000.0);
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(wall);
    state.counters["median_cpu_ms"] = median(cpu);
    state.counters["target_ms"] = 4;
    state.counters["lines"] = feed_view().line_count();
}
BENCHMARK(BM_FeedInsertAtCap)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("paint")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

// The 50 boot items of one pump pass into an empty feed (journal off), then the paint.
void BM_FeedBoot50(benchmark::State& state) {
    App& app = bench_app();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        app.feed().clear_feed();
        QCoreApplication::processEvents();
        for (int i = 0; i < 50; ++i) app.queue().put(ostrel::feed::make_event("news_boot", feed_item(next_item++)));
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        app.poll_once();
        paint();
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(ms_since(start));
        state.SetIterationTime(wall.back() / 1000.0);
    }
    state.counters["median_ms"] = median(wall);
    state.counters["median_cpu_ms"] = median(cpu);
    state.counters["target_ms"] = 10;
    state.counters["items"] = app.feed().state().news_count;
}
BENCHMARK(BM_FeedBoot50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Resident memory with the feed at its cap, and what 20,000 more live items add to it.
void BM_FeedMemoryAtCap(benchmark::State& state) {
    App& app = bench_app();
    fill_to_cap();
    for (int i = 0; i < 2000; ++i) {  // the steady state first
        app.feed().insert_news(feed_item(next_item++), false);
        QCoreApplication::processEvents();
    }
    const long at_cap = resident_kib();
    for (auto _ : state) {
        for (int i = 0; i < 20000; ++i) {
            app.feed().insert_news(feed_item(next_item++), false);
            QCoreApplication::processEvents();  // paints the window, as the client does
        }
    }
    const auto* doc = feed_view().document();
    state.counters["rss_at_cap_kib"] = static_cast<double>(at_cap);
    state.counters["rss_growth_kib"] = static_cast<double>(resident_kib() - at_cap);
    state.counters["target_growth_kib"] = 1024;
    state.counters["formats"] = static_cast<double>(doc->allFormats().size());
    state.counters["undo_steps"] = doc->availableUndoSteps();
    state.counters["tags"] = static_cast<double>(feed_view().tag_count());
    state.counters["articles"] = static_cast<double>(app.feed().actions().entries().size());
}
BENCHMARK(BM_FeedMemoryAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
