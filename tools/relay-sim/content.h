#pragma once
// Generated but realistic relay content: scored news in Portuguese with English and
// Spanish variants, quotes, the topic taxonomy, operator notices, market holidays of
// Brazil and the United States, and the version announcement.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "sim_util.h"
#include "util/json.h"

namespace ostrel::sim {

// One headline pattern and how items made from it are scored.
struct Story {
    const char* sentiment;
    int impact_min;
    int impact_max;
    std::vector<const char*> tags;
    const char* assets;  // "{ticker}" is the chosen company's ticker
    bool needs_company;
    const char* manchete[3];  // pt, en, es; {nome} {pct} {valor}
    const char* resumo[3];
    const char* analise[3];
    const char* corpo[3];
};

struct Company {
    const char* ticker;
    const char* name;
};

const std::vector<Story>& stories();
const std::vector<Company>& companies();
const std::vector<const char*>& sources();

class ContentGenerator {
  public:
    explicit ContentGenerator(std::uint64_t seed);

    // A whole item (with `corpo` and its variants) published at `ts`.
    Json news(TimePoint ts);
    // A quote for an item's first asset.
    Json quote(const Json& item, TimePoint ts);

  private:
    std::string fill(const char* pattern, const Company& company, double pct, double value, int decimals, int lang);
    std::mutex mutex_;
    std::mt19937_64 rng_;
    std::uint64_t counter_ = 0;
    std::uint64_t seed_;
};

// The item as the feed carries it: without the article text.
Json feed_item(const Json& full);

Json taxonomy();
// The operator notices; their times are fixed relative to the simulator's start.
Json notices(TimePoint now, TimePoint started);
// `today` and the holidays of BR and US from 3 days ago to 30 days ahead, plus a
// made-up one `extra_in_days` ahead when that is 0 or more.
Json holidays(TimePoint now, int extra_in_days);
Json version_announcement(const std::string& latest, const std::string& base_url);

}  // namespace ostrel::sim
