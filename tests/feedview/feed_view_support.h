#pragma once
// Helpers for the feed-view tests: news records, what a view holds (text runs and their
// tags, line backgrounds), clicks on tagged ranges, a stand-in for the web browser, and
// the feed and search controllers each built alone with what they use.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <initializer_list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feedview/feed_controller.h"
#include "feedview/search_bar.h"
#include "feedview/search_controller.h"
#include "feedview/tagged_text.h"
#include "feedview/zoom_view.h"
#include "relay/credentials.h"
#include "storage/config.h"
#include "support/qt/config_rig.h"
#include "support/relay_sim.h"
#include "support/test_support.h"
#include "app/ui_support.h"

class QLabel;

namespace ostrel::feedview {
class ReaderPlace;
}

namespace ostrel::testing {

// Tag names, sorted as Run keeps them.
QStringList tags(std::initializer_list<const char*> names);

// A stretch of text whose characters all carry the same tags (sorted by name).
struct Run {
    QString text;
    QStringList tags;
    bool operator==(const Run&) const = default;
};
std::vector<Run> runs_of(const feedview::TaggedTextView& view);
std::vector<Run> runs_of(const feedview::TaggedTextView& view, feedview::TextRange range);
char* describe(const std::vector<Run>& runs);  // for QCOMPARE failure messages

// Everything a user could see of the feed: its text, its runs, the look of every line.
struct FeedSnapshot {
    QString text;
    std::vector<Run> runs;
    QStringList line_looks;
    bool operator==(const FeedSnapshot&) const = default;
};
FeedSnapshot snapshot(const feedview::TaggedTextView& view);

QStringList lines_of(const feedview::TaggedTextView& view);
// Text of the first range of a tag ("" when it has none).
QString tag_text(const feedview::TaggedTextView& view, const QString& tag);

// Scrolls the range into view and clicks the middle of its first range with the left button.
void click_tag(feedview::TaggedTextView& view, const QString& tag);

// Records the addresses the client hands to the web browser while it lives.
class BrowserStandIn {
  public:
    BrowserStandIn();
    ~BrowserStandIn();
    const std::vector<QUrl>& opened() const { return *opened_; }

  private:
    std::shared_ptr<std::vector<QUrl>> opened_;
};

// A news record with the given fields.
Json news(const std::string& hash, const std::string& headline, const Json& extra = Json::object());

const iso_time::OffsetFn& three_hours_behind();

// The feed controller alone, with what it uses: a shown window holding a real feed view,
// the reader's place in it and the item counter; config.json in a temporary directory,
// the credentials (none signed in: the stored ones go out) and the light palette. Its gate
// admits what `selection` admits (everything at first) at or above `threshold`; the
// notices of its article actions are kept in `statuses`.
struct FeedRig : ConfigRig {
    // `config` is written to config.json first (nothing when null).
    explicit FeedRig(const Json& config = nullptr);
    ~FeedRig();
    feedview::FeedController& feed() { return *controller; }
    // Items handed over as the event pump hands them: live from the stream, or a boot load.
    void take(const std::vector<Json>& items, bool live = true);

    std::shared_ptr<feed::SharedCredentials> creds = std::make_shared<feed::SharedCredentials>();
    std::function<bool(const feed::NewsItem&)> selection = [](const feed::NewsItem&) { return true; };
    int threshold = 0;
    std::vector<std::string> statuses;
    feedview::TaggedTextView* view = nullptr;
    QLabel* count = nullptr;
    std::unique_ptr<feedview::ReaderPlace> reader;
    std::unique_ptr<feedview::FeedController> controller;
};

// The feed controller signed in (by the token) at a relay simulator that publishes nothing by itself and
// holds the article texts and the share reports; `relay_suffix` is appended to its address.
struct SimFeedRig {
    explicit SimFeedRig(const std::string& relay_suffix = "");
    RelaySim sim;
    std::unique_ptr<FeedRig> rig;
    feedview::FeedController& feed() { return rig->feed(); }
    feedview::TaggedTextView& view() { return *rig->view; }
    // The simulator keeps the item (for fetches), and the feed takes it as a live arrival.
    void publish(const Json& item);
};

// The search controller alone, with what it uses: a shown window holding a real search
// bar and a feed view (Escape's target), config.json in a temporary directory, the
// credentials (none signed in: the stored ones go out), the zoom, and the light palette.
// restart() builds everything again over the same file, as a new run would.
struct SearchRig : ConfigRig {
    // `config` is written to config.json first (nothing when null).
    explicit SearchRig(const Json& config = nullptr);
    ~SearchRig();
    void restart();
    void build();
    feedview::SearchWindow* window() const { return controller->window(); }
    QString summary() const;
    feedview::TaggedTextView& results() const { return window()->results(); }
    // The search typed into the entry, then Enter or a click on the button.
    void search_for(const char* query, bool with_enter);

    std::shared_ptr<feed::SharedCredentials> creds = std::make_shared<feed::SharedCredentials>();
    feedview::SearchBar* bar = nullptr;
    feedview::TaggedTextView* feed = nullptr;
    std::unique_ptr<feedview::Zoom> zoom;
    std::unique_ptr<feedview::SearchController> controller;
};

// A configuration signed in at the simulator by its stored token.
Json sim_config(const RelaySim& sim);

}  // namespace ostrel::testing
