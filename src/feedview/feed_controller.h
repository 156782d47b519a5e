#pragma once
// The live feed: the gate that admits an arriving item, drawing news items and quotes,
// the bounds on what the feed keeps, clearing and rebuilding, the item counter, and the
// article actions of the drawn items. Drawing never sounds: the caller hands a live item
// that was drawn to the announcer. UI thread only.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feedview/article_actions.h"
#include "feedview/feed_state.h"
#include "relay/records.h"

class QLabel;

namespace ostrel::feedview {

class FeedKeys;
class ReaderPlace;
class TaggedTextView;
class UndoOffer;

class FeedController : public QObject {
  public:
    // Where the feed shows: its text, the reader's place in it and the item counter.
    struct Widgets {
        TaggedTextView& feed;
        ReaderPlace& reader;
        QLabel& count;
    };
    // What the gate asks: whether the selection (topics and saved filters) admits an item,
    // and the impact threshold in force.
    struct Gate {
        std::function<bool(const feed::NewsItem&)> selection_admits;
        std::function<int()> impact_threshold;
        // Whether a saved filter is in force (none: never), for the empty feed's note.
        std::function<bool()> filters_active = {};
    };
    // What became of an arriving item.
    struct Arrival {
        bool fresh = false;    // not seen before in this run
        bool drawn = false;    // admitted and drawn
        std::string headline;  // as drawn, in the active language
    };

    FeedController(Widgets widgets, Gate gate, std::unique_ptr<ArticleActions> actions);

    ArticleActions& actions() { return *actions_; }
    const ArticleActions& actions() const { return *actions_; }
    const FeedState& state() const { return feed_; }
    // The feed's keyboard walk through items and their links.
    const FeedKeys& keys() const { return *keys_; }
    // Time zone of the times shown (empty: the machine's).
    void set_local_offset(iso_time::OffsetFn offset_of) { feed_.local_offset = std::move(offset_of); }
    // The feed's text styles in the palette's colours.
    void apply_colors(const themes::Palette& colors);

    // An item from the stream (live) or from a boot load: drawn once, when the gate
    // admits it; a boot item is drawn silently and counted for the end of the load.
    Arrival take_news(const feed::NewsItem& item, bool live);
    // The boot load has ended: the reader's marker counts what it drew.
    void boot_done();

    // Draws the item at the end and remembers it; a silent one (boot load, rebuild) does
    // not count as an arrival for the reader. Returns the headline drawn.
    std::string insert_news(const feed::NewsItem& item, bool silent = false);
    void insert_quote(const feed::QuoteItem& item);
    void trim_feed();
    // Empties the feed; for a few seconds an offer over it brings the cleared items back.
    void clear_feed();
    // The cleared items back before those that arrived since, drawn as a rebuild draws.
    void undo_clear();
    const UndoOffer& undo_offer() const { return *undo_; }
    // The texts of the feed's own controls in the active language.
    void relabel();
    // Redraws the remembered items under the selection in force; a reader at the end
    // stays there, else the item at the top of the view stays where it showed.
    void rebuild_feed();
    void update_count_label();
    // The items the selection hides: remembered ones it does not admit, and arrivals it
    // held back since the feed was last cleared.
    int hidden() const { return hidden_remembered_ + held_back_; }
    // Over an empty feed while filters are in force and hide something: says so, with
    // the count hidden. Shown or not after every change of the feed.
    QLabel* empty_note() const { return empty_note_; }
    // Scrolls the feed to the drawn item with this hash and, with `open`, opens its
    // article when it is not open yet. False when the item is no longer in the feed.
    bool show_item(const std::string& hash, bool open);

  private:
    struct Place {
        bool at_end = true;
        std::vector<std::string> hashes;  // the items from the first action line on screen down
        int y = 0;                        // where that line showed, in the viewport
    };
    Place place() const;
    void update_empty_note();
    void restore(const Place& place);

    // The one gate: the selection must admit the item, and an arriving one must reach the
    // impact threshold. A rebuild leaves the threshold out: every remembered item reached
    // it when it arrived.
    bool admits(const feed::NewsItem& item, bool arriving) const;

    Widgets widgets_;
    Gate gate_;
    std::unique_ptr<ArticleActions> actions_;
    FeedKeys* keys_ = nullptr;  // a child
    const themes::Palette* colors_ = nullptr;
    FeedState feed_;
    int hidden_remembered_ = 0;
    int held_back_ = 0;
    QLabel* empty_note_ = nullptr;
    UndoOffer* undo_ = nullptr;           // a child of the view
    std::deque<feed::NewsItem> cleared_;  // the remembered items of the last clear
};

}  // namespace ostrel::feedview
