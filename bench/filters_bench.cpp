// The filter test over a rebuild's worth of items: 600 remembered Portuguese news
// items, 5 active filters (target: at most 5 ms on one core).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "selection/filters.h"

namespace {

using ostrel::Json;

// Fixed pools that make_item cycles through by index, so the 600 items are identical on every run.
// COMPANIES and TICKERS are paired by position: entry c of each belongs to the same item.
constexpr std::array<const char*, 8> COMPANIES{"Petrobras", "Vale",    "Itaú Unibanco", "Magazine Luiza",
                                               "Ambev",     "Embraer", "Bradesco",      "Eletrobras"};
constexpr std::array<const char*, 8> TICKERS{"PETR4", "VALE3", "ITUB4", "MGLU3", "ABEV3", "EMBR3", "BBDC4", "ELET3"};
constexpr std::array<const char*, 6> EVENTS{
    "anuncia recompra de ações após lucro acima do esperado no trimestre",
    "recua com greve de petroleiros e queda do minério de ferro na China",
    "dispara após Banco Central sinalizar manutenção da Selic em 10,5%",
    "tem rebaixamento de recomendação; analistas veem dólar pressionando custos",
    "avança com alta das commodities e fluxo estrangeiro na B3",
    "anuncia parceria em criptomoedas e tokenização de recebíveis"};
constexpr std::array<const char*, 4> ANALYSES{
    "Impacto moderado para o setor: câmbio e preço do petróleo seguem como vetores principais.",
    "Leitura neutra; a ação negocia com desconto frente aos pares e a liquidez segue elevada.",
    "Risco de execução no plano de investimentos, com atenção ao endividamento e à governança.",
    "Efeito limitado no curto prazo; o mercado aguarda a teleconferência de resultados."};
constexpr std::array<const char*, 5> TAGS{"economia", "mercados", "empresas", "cripto", "politica"};

Json make_item(int i) {
    const size_t c = static_cast<size_t>(i) % COMPANIES.size();
    // Since 7 % 6 is 1, this equals (i + 3) % 6, so the event advances by one per item while the
    // company advances on a period of 8. Company and event pairs therefore repeat only every 24
    // items.
    const size_t e = static_cast<size_t>(i * 7 + 3) % EVENTS.size();
    const std::string company = COMPANIES[c];
    Json item = Json::object();
    item["hash"] = "h" + std::to_string(i);
    item["manchete"] = company + " " + EVENTS[e];
    item["manchete_en"] = company + " moves after quarterly results";
    // The summary takes the event after the headline's, so the two texts of one item never share
    // their event sentence.
    item["resumo"] = "A " + company + " " + EVENTS[(e + 1) % EVENTS.size()] +
                     ". Segundo a companhia, a decisão reflete a geração de caixa robusta e a "
                     "política de dividendos; o mercado reagiu com volatilidade e o índice "
                     "Ibovespa acompanhou o movimento ao longo do pregão.";
    item["analise"] = ANALYSES[static_cast<size_t>(i) % ANALYSES.size()];
    item["fonte"] = i % 3 == 0 ? "InfoMoney" : (i % 3 == 1 ? "Valor Econômico" : "Reuters");
    // The item's own ticker and the one three places on; every fifth item adds a parenthesised
    // pair. Example i = 5: c = 5 gives "EMBR3, PETR4 (Dólar, Ibovespa)", tags TAGS[0] and TAGS[2],
    // "positivo", impacto 45, source Reuters.
    item["ativos"] =
        std::string(TICKERS[c]) + ", " + TICKERS[(c + 3) % TICKERS.size()] + (i % 5 == 0 ? " (Dólar, Ibovespa)" : "");
    item["tags"] =
        Json::array({TAGS[static_cast<size_t>(i) % TAGS.size()], TAGS[static_cast<size_t>(i + 2) % TAGS.size()]});
    item["sentimento"] = i % 2 ? "positivo" : "negativo";
    // Impact runs from 40 to 99, one step per item, wrapping every 60 items.
    item["impacto"] = 40 + i % 60;
    item["data"] = "2026-07-03T10:00:00Z";
    return item;
}

// One filter record with the name, sentence and active keys that filters::matches receives in its
// array.
Json rule(const char* name, const char* sentence, bool active) {
    return Json{{"name", name}, {"sentence", sentence}, {"active", active}};
}

// Six rules, the last with active false. The sentences mix quoted phrases, a trailing star,
// minus-prefixed words and the connectives OU and E.
Json typical_filters() {
    return Json::array({rule("Petro", "petrobras -greve", true), rule("Câmbio", "dólar OU juros OU câmbio", true),
                        rule("BC", "\"banco central\" selic", true), rule("Cripto", "cripto* OU bitcoin -golpe", true),
                        rule("Vale", "vale E minério -china", true), rule("Desligado", "embraer", false)});
}

// Nothing matches, so every item is tested against all five filters.
Json unmatched_filters() {
    return Json::array({rule("A", "tesla", true), rule("B", "\"banco do japão\"", true),
                        rule("C", "nvidia OU apple", true), rule("D", "ouro* -ouro", true),
                        rule("E", "soja milho", true)});
}

// The language is set before the items are built, and building them happens outside the timed
// loop, so only the matching is measured. passed is reset on every iteration, so the counter
// reports the count from one pass over the 600 items, not a total.
void run(benchmark::State& state, const char* lang, const Json& filters) {
    ostrel::i18n::set_language(lang);
    std::vector<Json> items;
    for (int i = 0; i < 600; ++i) items.push_back(make_item(i));
    size_t passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (const auto& item : items) passed += ostrel::filters::matches(item, filters) ? 1 : 0;
        // Keeps the otherwise unused count alive so the compiler cannot drop the matching loop.
        benchmark::DoNotOptimize(passed);
    }
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["passed"] = static_cast<double>(passed);
    // Restores "pt" so a benchmark that runs later in the process does not inherit the English
    // setting.
    ostrel::i18n::set_language("pt");
}

// The same 600 items in three cases: Portuguese, English, and a rule set that matches nothing.
void BM_FilterTest600Items5Filters(benchmark::State& state) { run(state, "pt", typical_filters()); }
void BM_FilterTest600Items5FiltersEnglish(benchmark::State& state) { run(state, "en", typical_filters()); }
void BM_FilterTest600Items5FiltersNoneMatch(benchmark::State& state) { run(state, "pt", unmatched_filters()); }

}  // namespace

// No iteration count is fixed, so the library chooses how many passes to run; times are shown in
// milliseconds.
BENCHMARK(BM_FilterTest600Items5Filters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterTest600Items5FiltersEnglish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterTest600Items5FiltersNoneMatch)->Unit(benchmark::kMillisecond);
