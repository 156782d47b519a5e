#pragma once
// What the feed shows and remembers: the hashes seen, the remembered items, the article
// registry and the counters, with their bounds. All of it lives on the UI thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>

#include "feedview/article_entry.h"
#include "relay/records.h"
#include "util/iso_time.h"

namespace ostrel::feedview {

struct FeedState {
    static constexpr std::size_t SEEN_CAP = 5000;
    static constexpr int FEED_MAX_LINES = 6000;
    static constexpr std::size_t FEED_ITEMS_CAP = 600;
    static constexpr std::size_t ARTICLES_CAP = 2000;   // registry size that triggers pruning
    static constexpr std::size_t ARTICLES_KEEP = 1500;  // newest entries kept by pruning

    int news_count = 0;  // items drawn since the feed was last cleared; names their tags
    std::unordered_set<std::string> seen_hashes;
    std::deque<std::string> seen_order;
    std::deque<feed::NewsItem> feed_items;  // remembered items, drawn or hidden, oldest first
    std::map<int, ArticleEntry> articles;   // article registry by item number
    std::uint64_t next_entry_id = 1;
    // The read-aloud action is drawn only when speech playback is available.
    bool speech_available = false;
    int fetches_in_flight = 0;
    int boot_drawn = 0;               // boot items drawn since the last end of a boot load
    iso_time::OffsetFn local_offset;  // empty: the machine's time zone

    // Whether the hash is new (an empty one always is); remembers it, forgetting the
    // oldest beyond SEEN_CAP.
    bool remember_hash(const std::string& hash);
    // Keeps the item among the remembered ones, the oldest dropped beyond the cap.
    void remember_item(const feed::NewsItem& item);
    // Drops the oldest registry entries once the registry passes its cap.
    void prune_articles();
    // Forgets what the drawn feed held: counter and registry (the remembered items stay).
    void forget_drawn();
};

}  // namespace ostrel::feedview
