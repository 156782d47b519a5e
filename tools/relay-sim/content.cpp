/*
 * Generates randomised relay content: news items, quotes for them, the tag taxonomy and operator
 * notices. news draws a story pattern, a company and numbers from one seeded generator under
 * mutex_ and fills the patterns in Portuguese, English and Spanish. Each item gets a hash that
 * depends only on the seed and how many items came before. feed_item strips the article text for
 * the feed, and quote derives a price pair from an item's first asset using the same generator.
 */
#include "content.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace ostrel::sim {

namespace {

// Suffix per language index: 0 Portuguese with no suffix, 1 English, 2 Spanish.
constexpr const char* LANG_SUFFIX[3] = {"", "_en", "_es"};

std::string replace_all(std::string text, std::string_view from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

std::string number(double value, int decimals, int lang) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // Only English (lang 1) keeps the decimal point, e.g. 5.437 with 2 decimals becomes 5.44 in
    // English and 5,44 otherwise.
    if (lang != 1) std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

struct ValueRange {
    double min;
    double max;
    int decimals;
};

// What "{valor}" stands for in each story, told by its assets.
ValueRange value_range(const Story& story) {
    // Keyed by the story's exact assets string; a story with any other assets gets 0.5 to 12.0
    // with one decimal.
    static const std::map<std::string, ValueRange> ranges = {
        {"Dólar, Ibovespa", {4.8, 6.2, 2}},
        {"Selic, DI1F27", {10.5, 15.0, 2}},
        {"Petróleo Brent, PETR4, PRIO3", {68, 95, 2}},
        {"Bitcoin, HASH11", {58, 125, 0}},
        {"Dólar, S&P 500, Nasdaq", {3.9, 4.9, 2}},
        {"IPCA, DI1F26, Selic", {3.5, 6.5, 2}},
    };
    auto it = ranges.find(story.assets);
    return it != ranges.end() ? it->second : ValueRange{0.5, 12.0, 1};
}

std::string domain_of(const std::string& source) {
    static const std::map<std::string, std::string> domains = {
        {"InfoMoney", "www.infomoney.com.br"},
        {"Valor Econômico", "valor.globo.com"},
        {"Reuters", "www.reuters.com"},
        {"Bloomberg Línea", "www.bloomberglinea.com.br"},
        {"Money Times", "www.moneytimes.com.br"},
        {"Exame", "exame.com"},
        {"CNN Brasil Business", "www.cnnbrasil.com.br"},
    };
    auto it = domains.find(source);
    return it != domains.end() ? it->second : "www.example.com";
}

std::string slug(const std::string& headline) {
    std::string out;
    // Keeps lowercase ASCII letters and digits of the folded headline, turns each run of other
    // characters into one hyphen with none at the start, stops at 60 characters and drops trailing
    // hyphens, e.g. folded "alta, de 2%" becomes "alta-de-2".
    for (char c : fold(headline)) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum)
            out += c;
        else if (!out.empty() && out.back() != '-')
            out += '-';
        if (out.size() >= 60) break;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

void put_variants(Json& item, const char* field, const std::string (&texts)[3]) {
    // A field without Portuguese text is left out entirely; otherwise field, field_en and field_es
    // are all written.
    if (texts[0].empty()) return;
    for (int lang = 0; lang < 3; ++lang) item[std::string(field) + LANG_SUFFIX[lang]] = texts[lang];
}

}  // namespace

ContentGenerator::ContentGenerator(std::uint64_t seed) : rng_(seed), seed_(seed) {}

std::string ContentGenerator::fill(const char* pattern, const Company& company, double pct, double value, int decimals,
                                   int lang) {
    // Placeholders are replaced in turn: {nome}, then {pct} with one decimal, then {valor} with
    // the story's decimals, each number using the language's decimal separator.
    std::string text = replace_all(pattern, "{nome}", company.name);
    text = replace_all(text, "{pct}", number(pct, 1, lang));
    return replace_all(text, "{valor}", number(value, decimals, lang));
}

Json ContentGenerator::news(TimePoint ts) {
    std::lock_guard lock(mutex_);
    const auto& all = stories();
    // The draws follow a fixed order: story, company, percentage, value, source and impact. The
    // sequence of items therefore follows from the seed and from any quote calls interleaved with
    // news.
    const Story& story = all[rng_() % all.size()];
    const Company& company = companies()[rng_() % companies().size()];
    std::uniform_real_distribution<double> pct_dist(0.3, 6.5);
    ValueRange range = value_range(story);
    std::uniform_real_distribution<double> value_dist(range.min, range.max);
    // The percentage is rounded to tenths, e.g. a draw of 2.46 becomes 2.5.
    double pct = std::round(pct_dist(rng_) * 10) / 10;
    double value = value_dist(rng_);

    std::string texts[4][3];
    for (int lang = 0; lang < 3; ++lang) {
        texts[0][lang] = fill(story.manchete[lang], company, pct, value, range.decimals, lang);
        texts[1][lang] = fill(story.resumo[lang], company, pct, value, range.decimals, lang);
        texts[2][lang] = fill(story.analise[lang], company, pct, value, range.decimals, lang);
        texts[3][lang] = fill(story.corpo[lang], company, pct, value, range.decimals, lang);
    }
    // The counter is pre-incremented, so the first item hashes the seed followed by ":1", and only
    // the first 24 characters of the digest are kept.
    std::string hash = sha256_hex(std::to_string(seed_) + ":" + std::to_string(++counter_)).substr(0, 24);
    std::string source = sources()[rng_() % sources().size()];
    std::uniform_int_distribution<int> impact(story.impact_min, story.impact_max);

    Json item = Json::object();
    item["hash"] = hash;
    item["ts"] = iso_ms(ts);
    item["fonte"] = source;
    put_variants(item, "manchete", texts[0]);
    put_variants(item, "resumo", texts[1]);
    put_variants(item, "analise", texts[2]);
    item["sentimento"] = story.sentiment;
    item["impacto"] = impact(rng_);
    // The slug always comes from the Portuguese headline, and the link ends with the first 8
    // characters of the hash.
    item["link"] = "https://" + domain_of(source) + "/mercados/" + slug(texts[0][0]) + "-" + hash.substr(0, 8);
    item["ativos"] = replace_all(story.assets, "{ticker}", company.ticker);
    item["tags"] = Json::array();
    for (const char* tag : story.tags) item["tags"].push_back(tag);
    // corpo and its variants are added last; feed_item removes them again for the feed.
    put_variants(item, "corpo", texts[3]);
    return item;
}

Json ContentGenerator::quote(const Json& item, TimePoint ts) {
    std::lock_guard lock(mutex_);
    std::string assets = field_text(item, "ativos");
    // The first asset is the text before the first comma or opening parenthesis, with trailing
    // spaces dropped.
    std::string first = assets.substr(0, assets.find_first_of(",("));
    while (!first.empty() && first.back() == ' ') first.pop_back();
    // The base depends only on the asset name: the std::hash remainder modulo 9000, divided by
    // 100, plus 10 gives 10.00 to 99.99, e.g. a remainder of 4321 gives 53.21. std::hash is
    // implementation-defined, so bases can differ between standard libraries.
    double base = 10.0 + static_cast<double>(std::hash<std::string>{}(first) % 9000) / 100.0;
    std::uniform_real_distribution<double> move(-0.03, 0.03);
    // The later price moves up to 3% either way from the base, and both prices are rounded to
    // cents.
    double later = base * (1.0 + move(rng_));
    // An empty first asset is labelled Ibovespa, but its base still comes from hashing the empty
    // name.
    return Json{{"ts", iso_seconds(ts)},
                {"ativo", first.empty() ? "Ibovespa" : first},
                {"ref", field_text(item, "hash")},
                {"cotacao_t0", std::round(base * 100) / 100},
                {"cotacao_t5", std::round(later * 100) / 100}};
}

Json feed_item(const Json& full) {
    Json item = full;
    // Removes corpo, corpo_en and corpo_es from a copy and leaves the input unchanged.
    for (const char* suffix : LANG_SUFFIX) item.erase(std::string("corpo") + suffix);
    return item;
}

Json taxonomy() {
    // parent is set only for child tags, and each one names an id listed before it.
    auto tag = [](const char* id, const char* pt, const char* en, const char* es, bool on, bool fin,
                  const char* parent) {
        Json t{{"id", id},       {"label", pt},      {"label_en", en},
               {"label_es", es}, {"default_on", on}, {"is_financial", fin}};
        if (parent != nullptr) t["parent"] = parent;
        return t;
    };
    return Json{
        {"tags",
         Json::array({
             tag("economia", "Impacto Econômico", "Economic Impact", "Impacto Económico", true, true, nullptr),
             tag("acoes", "Ações", "Stocks", "Acciones", true, true, "economia"),
             tag("juros", "Juros", "Interest Rates", "Tasas de interés", true, true, "economia"),
             tag("cambio", "Câmbio", "Currencies", "Tipo de cambio", true, true, "economia"),
             tag("inflacao", "Inflação", "Inflation", "Inflación", true, true, "economia"),
             tag("commodities", "Commodities", "Commodities", "Materias primas", true, true, "economia"),
             tag("cripto", "Criptoativos", "Crypto", "Criptoactivos", false, true, "economia"),
             tag("fiis", "Fundos Imobiliários", "Real-Estate Funds", "Fondos Inmobiliarios", false, true, "economia"),
             tag("politica", "Política", "Politics", "Política", true, false, nullptr),
             tag("eleicoes", "Eleições", "Elections", "Elecciones", false, false, "politica"),
             tag("internacional", "Internacional", "World", "Internacional", true, false, nullptr),
             tag("tecnologia", "Tecnologia", "Technology", "Tecnología", false, false, nullptr),
             tag("ia", "Inteligência Artificial", "Artificial Intelligence", "Inteligencia Artificial", false, false,
                 "tecnologia"),
             tag("esportes", "Esportes", "Sports", "Deportes", false, false, nullptr),
         })}};
}

Json notices(TimePoint now, TimePoint started) {
    using namespace std::chrono;
    // The notice times derive from started floored to the minute, so they stay the same across
    // calls and only now changes.
    return Json{
        {"notices", Json::array({
                        Json{{"id", "relatorio-semanal"},
                             {"text", "Relatório semanal de estratégia: publicação hoje"},
                             {"level", "info"},
                             {"countdown", true},
                             {"expires_at", iso_seconds(floor<minutes>(started) + hours(2))},
                             {"link", "https://www.example.com/relatorios/estrategia-semanal"}},
                        Json{{"id", 2},
                             {"text", "Manutenção programada do relay no domingo, 02:00–02:30 (horário de Brasília)"},
                             {"level", "warning"},
                             {"starts_at", iso_seconds(floor<minutes>(started) - hours(1))},
                             {"expires_at", iso_seconds(floor<minutes>(started) + days(3))}},
                    })},
        {"now", iso_seconds(now)}};
}

}  // namespace ostrel::sim
