// Stream lines to FeedEvents, as the stream thread does it: bytes in 64 KiB reads,
// the line rules, and each data line parsed into an ordered JSON record. The input is
// $OSTREL_STREAM_FILE when set (scripts/bench-stream.sh writes a realistic 100 MB
// stream with the relay simulator), else a generated stream of about 16 MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "relay/sse.h"

namespace {

// Appends whole event groups until the string reaches at least `bytes`, so the result overshoots
// by at most one group. Group n always holds a news event with an id line; every third group adds
// a quote event and every twentieth a comment line. Example n = 0 gets all three, and n = 3 gets
// news and quote.
std::string generated_stream(size_t bytes) {
    static const char* HEADLINES[] = {
        "Petrobras sobe 2,4% após lucro acima do esperado no trimestre",
        "Dólar fecha em alta de 1,1% a R$ 5,72 com aversão a risco",
        "Copom mantém Selic em 14,25% ao ano, em decisão unânime",
        "Minério de ferro avança 3,0% na China e Vale acompanha",
    };
    std::string out;
    for (long n = 0; out.size() < bytes; ++n) {
        // Minutes cycle over 10..59 and the fraction over 100..999, so ids differ from line to
        // line without any clock.
        std::string ts = "2026-12-15T10:" + std::to_string(10 + n % 50) + ":00." + std::to_string(100 + n % 900) + "Z";
        std::string headline = HEADLINES[n % 4];
        std::string item =
            R"({"hash":"h)" + std::to_string(n) + R"(","ts":")" + ts + R"(","fonte":"Valor Econômico","manchete":")" +
            headline +
            R"(","manchete_en":"Brent crude rises 2.4% after OPEC+ extends cuts","manchete_es":"El Brent sube 2,4% después de que la OPEP+ prorrogue recortes","resumo":"Barril passou de US$ 84 com oferta mais apertada no segundo semestre.","resumo_en":"The barrel topped US$ 84 on tighter supply in the second half.","resumo_es":"El barril superó los US$ 84 ante una oferta más ajustada.","analise":"Petroleiras brasileiras tendem a acompanhar a alta.","analise_en":"Brazilian oil producers tend to follow the rally.","analise_es":"Las petroleras brasileñas tienden a acompañar el alza.","sentimento":"positivo","impacto":)" +
            std::to_string(n % 101) +
            R"(,"link":"https://valor.globo.com/mercados/petroleo-brent-sobe","ativos":"Petróleo Brent, PETR4, PRIO3","tags":["economia","commodities"]})";
        // The blank line ends each event; the data payload is one JSON object on a single line.
        out += "id: " + ts + "\nevent: news\ndata: " + item + "\n\n";
        if (n % 3 == 0)
            out += "event: quote\ndata: {\"ts\":\"" + ts +
                   "\",\"ativo\":\"PETR4\",\"cotacao_t0\":38.42,\"cotacao_t5\":38.61}\n\n";
        // A line starting with a colon is a comment in the event-stream format, so the parser must
        // skip it without emitting an event.
        if (n % 20 == 0) out += ": keep-alive\n\n";
    }
    return out;
}

// Built once per process by the static initialiser and shared by every run. A set but empty
// variable counts as unset. 16u << 20 is 16,777,216 bytes.
const std::string& stream_bytes() {
    static const std::string bytes = [] {
        if (const char* path = std::getenv("OSTREL_STREAM_FILE"); path != nullptr && *path != '\0') {
            std::ifstream in(path, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        return generated_stream(16u << 20);
    }();
    return bytes;
}

// A fresh parser each iteration keeps no buffered state between passes. The 64 KiB slices cut
// lines at arbitrary points, so lines split across two feed calls are part of the measured work;
// substr shortens the final slice. events accumulates over all iterations, and kIsRate divides it
// by the run time to give events per second.
void BM_StreamLinesToEvents(benchmark::State& state) {
    const std::string& bytes = stream_bytes();
    constexpr size_t READ = 64 * 1024;
    size_t events = 0;
    for (auto _ : state) {
        ostrel::feed::SseParser parser([&events](ostrel::feed::FeedEvent event) {
            benchmark::DoNotOptimize(event);
            ++events;
        });
        for (size_t at = 0; at < bytes.size(); at += READ) parser.feed(std::string_view(bytes).substr(at, READ));
        parser.finish();
    }
    // Total input over all iterations, so the report includes a throughput next to the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
// Keeps repeating for at least two seconds, so even the 100 MB file gets several passes.
BENCHMARK(BM_StreamLinesToEvents)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
