#pragma once
// What the feed shows and remembers: the hashes seen, the remembered items and the
// counters, with their bounds. All of it lives on the UI thread.
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

#include "relay/records.h"
#include "util/iso_time.h"

namespace ostrel::feedview {

struct FeedState {
    static constexpr std::size_t SEEN_CAP = 5000;
    static constexpr int FEED_MAX_LINES = 6000;
    static constexpr std::size_t FEED_ITEMS_CAP = 600;

    int news_count = 0;  // items drawn since the feed was last cleared; names their tags
    std::unordered_set<std::string> seen_hashes;
    std::deque<std::string> seen_order;
    std::deque<feed::NewsItem> feed_items;  // remembered items, drawn or hidden, oldest first
    int boot_drawn = 0;               // boot items drawn since the last end of a boot load
    iso_time::OffsetFn local_offset;  // empty: the machine's time zone

    // Whether the hash is new (an empty one always is); remembers it, forgetting the
    // oldest beyond SEEN_CAP.
    bool remember_hash(const std::string& hash);
    // Keeps the item among the remembered ones, the oldest dropped beyond the cap.
    void remember_item(const feed::NewsItem& item);
};

}  // namespace ostrel::feedview
