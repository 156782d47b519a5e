#pragma once
// The record behind one feed item's actions (view/hide, read aloud, share), kept in the
// article registry under the item's number while the item can still be in the feed.
#include <cstdint>
#include <string>

namespace ostrel {

struct ArticleEntry {
    std::uint64_t id = 0;  // unique for the run: a late fetch result checks it is still this entry
    std::string hash;
    std::string pfx;       // sentiment family: "neg", "pos" or "neu"
    bool loaded = false;   // the article text was fetched successfully
    std::string text;      // the fetched text; empty when the relay has none
    std::string manchete;  // headline and summary as drawn
    std::string resumo;
    bool expanded = false;
    bool reading = false;
    std::uint64_t reading_no = 0;  // which of the run's readings is this entry's latest
    bool view_loading = false;  // the view action's fetch is running: further clicks wait
    bool read_loading = false;  // the same for the read action
    std::string ver_tag;
    std::string ler_tag;
    std::string body_tag;
    std::string share_tag;
};

}  // namespace ostrel
