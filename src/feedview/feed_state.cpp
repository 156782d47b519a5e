/*
 * Keeps the feed's memory bounded: each hash seen is held in a set for lookup and in a queue for
 * its age, and the remembered items are held in a queue; each drops its oldest entry past its cap.
 */
#include "feedview/feed_state.h"

namespace ostrel::feedview {

bool FeedState::remember_hash(const std::string& hash) {
    if (hash.empty()) return true;
    // A hash already held returns false and changes nothing.
    if (!seen_hashes.insert(hash).second) return false;
    seen_order.push_back(hash);
    if (seen_hashes.size() > SEEN_CAP) {
        seen_hashes.erase(seen_order.front());
        seen_order.pop_front();
    }
    return true;
}

void FeedState::remember_item(const feed::NewsItem& item) {
    feed_items.push_back(item);
    if (feed_items.size() > FEED_ITEMS_CAP) feed_items.pop_front();
}

}  // namespace ostrel::feedview
