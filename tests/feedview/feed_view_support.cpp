/*
 * Reads a TaggedTextView back as data: runs of equally tagged characters and one background look
 * per line. It also clicks a tag's range the way a user would, records browser opens through the
 * open hook, and builds the feed and search controllers over real widgets. Each rig owns a root
 * window from ConfigRig, and the views and labels are Qt children of that window. The controllers
 * and helpers keep references to those children, so each destructor resets them before the root.
 * SimFeedRig points a FeedRig at a quiet relay simulator and stores the token credentials, so
 * later requests go out signed in.
 */
#include "feed_view_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "feedview/reader_place.h"
#include "i18n/i18n.h"
#include "relay/records.h"
#include "ui/open_external.h"
#include "ui/widgets.h"

namespace ostrel::testing {

namespace {

// Returns the tags at one position in sorted order, so two positions with the same tags compare
// equal whatever order tags_at reports them in.
QStringList sorted_tags(const feedview::TaggedTextView& view, int pos) {
    QStringList tags = view.tags_at(pos);
    tags.sort();
    return tags;
}

}  // namespace

// Sorted the same way as sorted_tags, so an expected Run built with tags({...}) matches the result
// of runs_of however the names are written.
QStringList tags(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << QString::fromUtf8(name);
    list.sort();
    return list;
}

// Walks the range one UTF-16 unit at a time and starts a new Run whenever the sorted tags differ
// from the previous character's. For example, untagged "ab" followed by "c" tagged link gives two
// runs. An empty range (start == end) gives no runs.
std::vector<Run> runs_of(const feedview::TaggedTextView& view, feedview::TextRange range) {
    std::vector<Run> runs;
    const QString text = view.text();
    for (int pos = range.start; pos < range.end; ++pos) {
        QStringList tags = sorted_tags(view, pos);
        if (runs.empty() || runs.back().tags != tags) runs.push_back(Run{QString(), std::move(tags)});
        runs.back().text += text[pos];
    }
    return runs;
}

std::vector<Run> runs_of(const feedview::TaggedTextView& view) { return runs_of(view, {0, view.length()}); }

// Newlines are printed as \n so each run stays on one line of the failure message. The result is a
// qstrdup copy, so the text outlives the temporary QByteArray.
char* describe(const std::vector<Run>& runs) {
    QString out;
    for (const auto& run : runs) {
        QString text = run.text;
        text.replace(u'\n', QStringLiteral("\\n"));
        out += QStringLiteral("[%1 | %2] ").arg(text, run.tags.join(u','));
    }
    return qstrdup(out.toUtf8().constData());
}

// Adds one entry per text block: "-" when the block has no background brush, otherwise the brush
// colour's name. Two snapshots therefore differ as soon as any line's full-width background
// changes.
FeedSnapshot snapshot(const feedview::TaggedTextView& view) {
    FeedSnapshot shot{view.text(), runs_of(view), {}};
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QBrush bg = block.blockFormat().background();
        shot.line_looks << (bg.style() == Qt::NoBrush ? QStringLiteral("-") : bg.color().name());
    }
    return shot;
}

// Splits on every \n, so text that ends with a break gives a final empty string.
QStringList lines_of(const feedview::TaggedTextView& view) { return view.text().split(u'\n'); }

// Reads only the first range of the tag. A tag with no ranges gives a null QString.
QString tag_text(const feedview::TaggedTextView& view, const QString& tag) {
    const auto ranges = view.tag_ranges(tag);
    return ranges.empty() ? QString() : view.text(ranges.front());
}

// Aims at the middle character of the first range. For a range {6, 11}, pos is (6 + 11 - 1) / 2 =
// 8. The view is scrolled first because the rect of a position off screen would be empty and fail
// the check.
void click_tag(feedview::TaggedTextView& view, const QString& tag) {
    const auto ranges = view.tag_ranges(tag);
    QVERIFY2(!ranges.empty(), qPrintable(QStringLiteral("no range for ") + tag));
    const int pos = (ranges.front().start + ranges.front().end - 1) / 2;
    view.scroll_to(pos);
    const QRect rect = view.character_rect(pos);
    QVERIFY2(!rect.isEmpty(), qPrintable(QStringLiteral("range not on screen: ") + tag));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
}

// The hook captures the shared vector by value, so it holds its own reference to the list. Every
// URL is recorded and reported as opened by returning true.
BrowserStandIn::BrowserStandIn() : opened_(std::make_shared<std::vector<QUrl>>()) {
    set_open_hook([opened = opened_](const QUrl& url) {
        opened->push_back(url);
        return true;
    });
}

BrowserStandIn::~BrowserStandIn() { set_open_hook({}); }

// Starts from three defaults: "manchete", "impacto" 50 and "sentimento" "neutro". The hash is left
// out when it is empty, and every key in extra is added last, so extra can also override a
// default.
Json news(const std::string& hash, const std::string& headline, const Json& extra) {
    Json item = {{"manchete", headline}, {"impacto", 50}, {"sentimento", "neutro"}};
    if (!hash.empty()) item["hash"] = hash;
    for (const auto& [key, value] : extra.items()) item[key] = value;
    return item;
}

// One static function gives -3 * 3600 = -10800 seconds for every instant. It is returned by
// reference, so callers may keep it.
const iso_time::OffsetFn& three_hours_behind() {
    static const iso_time::OffsetFn fn = [](iso_time::Instant) { return iso_time::Offset(-3 * 3600); };
    return fn;
}

// The controller gets references to view, reader and count, plus gate lambdas that capture this. A
// test can therefore change selection or threshold after construction, and each gate check reads
// the current values.
FeedRig::FeedRig(const Json& config) : ConfigRig(config) {
    root->resize(600, 400);
    auto* layout = new QVBoxLayout(root.get());
    view = new feedview::TaggedTextView(root.get());
    view->setFont(ui::app_font(10));
    layout->addWidget(view, 1);
    count = new QLabel(root.get());
    layout->addWidget(count);
    reader = std::make_unique<feedview::ReaderPlace>(*view);
    auto actions = std::make_unique<feedview::ArticleActions>(
        *view, conf, feed::CredentialSource(creds, conf),
        [this](const std::string& key) { statuses.push_back(i18n::t(key)); });
    controller = std::make_unique<feedview::FeedController>(
        feedview::FeedController::Widgets{*view, *reader, *count},
        feedview::FeedController::Gate{
            .selection_admits = [this](const feed::NewsItem& item) { return selection(item); },
            .impact_threshold = [this] { return threshold; },
        },
        std::move(actions));
    controller->apply_colors(themes::palette("light"));
    root->show();
}

// The order matters: the controller refers to reader and view, and reader refers to view. Both
// must go before root, whose destruction deletes the view and the label.
FeedRig::~FeedRig() {
    controller.reset();
    reader.reset();
    root.reset();
}

// Hands over each item separately, all with the same live flag.
void FeedRig::take(const std::vector<Json>& items, bool live) {
    for (const auto& item : items) controller->take_news(item, live);
}

// History 0 and rate 0 keep the simulator from publishing anything by itself. The relay address is
// the simulator's url plus relay_suffix, which lets a test give an address with trailing slashes.
SimFeedRig::SimFeedRig(const std::string& relay_suffix) : sim({"--history", "0", "--rate", "0", "--quiet"}) {
    rig = std::make_unique<FeedRig>(Json{{"relay_host", sim.url() + relay_suffix}, {"token", RelaySim::TOKEN}});
    feed::Credentials signed_in;
    signed_in.token = RelaySim::TOKEN;
    rig->creds->set(signed_in, 1);  // signed in by the token
}

// The simulator must hold the item before the feed takes it, so that later fetches from the relay
// find it.
void SimFeedRig::publish(const Json& item) {
    sim.push_news(item);
    rig->take({item});
}

SearchRig::SearchRig(const Json& config) : ConfigRig(config) { build(); }

// Uses the same teardown order as FeedRig, because the controller and zoom refer to root's
// children.
SearchRig::~SearchRig() {
    controller.reset();
    zoom.reset();
    root.reset();
}

// Drops the controller and zoom first, then reopen() runs before build() creates fresh widgets and
// a new controller over the same config.
void SearchRig::restart() {
    controller.reset();
    zoom.reset();
    reopen();
    build();
}

// The zoom follows root and feed before the controller exists. The controller receives zoom.get(),
// so the zoom must outlive it, as the destructor's order ensures.
void SearchRig::build() {
    root->resize(600, 400);
    auto* layout = new QVBoxLayout(root.get());
    bar = new feedview::SearchBar(root.get());
    layout->addWidget(bar);
    feed = new feedview::TaggedTextView(root.get());
    feed->setFont(ui::app_font(10));
    layout->addWidget(feed, 1);
    zoom = std::make_unique<feedview::Zoom>(conf);
    zoom->follow(*root, *feed);
    controller = std::make_unique<feedview::SearchController>(
        feedview::SearchController::Widgets{*root, *bar->entry, *bar->button, *bar->help, *feed}, conf,
        feed::CredentialSource(creds, conf), themes::palette("light"), zoom.get());
    root->show();
}

// Gives a null QString when no search window is open, for example after the window was closed.
QString SearchRig::summary() const { return window() ? window()->summary_label()->text() : QString(); }

// Covers both submit paths: Return in the entry, or a click on the button.
void SearchRig::search_for(const char* query, bool with_enter) {
    bar->entry->setText(q(query));
    if (with_enter) {
        QTest::keyClick(bar->entry, Qt::Key_Return);
    } else {
        click(bar->button);
    }
}

Json sim_config(const RelaySim& sim) { return Json{{"relay_host", sim.url()}, {"token", RelaySim::TOKEN}}; }

}  // namespace ostrel::testing
