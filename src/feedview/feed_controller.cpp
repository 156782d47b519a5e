/*
 * Admits, draws and remembers the feed's news items and quotes, and keeps the counter, the
 * empty-feed note and the undo offer in step with them. An arriving item goes through take_news,
 * which drops repeats and anything the gate refuses. insert_news then remembers the item, draws
 * its lines, registers its actions under the current item number and trims the view. Clearing and
 * rebuilding empty the view and the action registry together, so item numbers start again at zero.
 * A rebuild redraws the remembered items under the selection now in force and uses place and
 * restore to put the reader back.
 */
#include "feedview/feed_controller.h"

#include <QLabel>
#include <QVBoxLayout>
#include <unordered_map>
#include <utility>

#include "feedview/feed_format.h"
#include "feedview/feed_keys.h"
#include "feedview/item_drawing.h"
#include "feedview/reader_place.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "feedview/undo_offer.h"
#include "i18n/i18n.h"
#include "ui/themes.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel::feedview {

using ui::qs;

namespace {

const QString QUOTE_TAG = QStringLiteral("cot_line");

}  // namespace

FeedController::FeedController(Widgets widgets, Gate gate, std::unique_ptr<ArticleActions> actions)
    : widgets_(widgets), gate_(std::move(gate)), actions_(std::move(actions)) {
    // The reader place asks whether an open article's text lies in the range it shows; only the
    // action registry knows which articles are open.
    widgets_.reader.set_reading([this](TextRange shown) { return actions_->article_in(shown); });
    keys_ = new FeedKeys(widgets_.feed, *actions_);
    keys_->setParent(this);
    QWidget* area = widgets_.feed.viewport();
    // A label laid over the viewport and centred by the layout below; it lets mouse events
    // through, so clicks still reach the feed text.
    empty_note_ = new QLabel(area);
    empty_note_->setObjectName(QStringLiteral("empty_note"));
    empty_note_->setTextFormat(Qt::PlainText);
    empty_note_->setWordWrap(true);
    empty_note_->setAlignment(Qt::AlignCenter);
    empty_note_->setFont(ui::app_font(11));
    empty_note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(empty_note_);
    empty_note_->hide();
    undo_ = new UndoOffer(*area, [this] { undo_clear(); });
}

void FeedController::apply_colors(const themes::Palette& c) {
    // Kept as a pointer that insert_news reads for the link colour, so colours must be applied
    // before the first item is drawn.
    colors_ = &c;
    actions_->set_colors(c);
    auto& view = widgets_.feed;
    configure_sentiment_families(view, c);
    configure_small_tag(view, QUOTE_TAG, color_of(c.cot_fg));
    configure_small_tag(view, LINK_TAG, color_of(c.link_fg), true);
    recolor_own_tags(view, color_of(c.link_fg));
    keys_->set_color(color_of(c.link_fg));
    ui::set_colors(empty_note_, c.fg, c.feed_bg);
    undo_->apply_colors(c);
}

void FeedController::relabel() { undo_->relabel(); }

bool FeedController::admits(const feed::NewsItem& item, bool arriving) const {
    // The selection is asked first, so take_news can tell its refusal from a low impact; with
    // arriving false the threshold is never asked.
    if (!gate_.selection_admits(item)) return false;
    return !arriving || item.impact >= gate_.impact_threshold();
}

FeedController::Arrival FeedController::take_news(const feed::NewsItem& item, bool live) {
    Arrival arrival;
    if (!item.is_record()) return arrival;  // a data line whose JSON is not a record (null too)
    // An item whose hash was already seen ends here, neither counted nor drawn.
    arrival.fresh = feed_.remember_hash(item.hash);
    if (!arrival.fresh) return arrival;
    if (!admits(item, true)) {
        // Only a refusal by the selection counts as held back and can bring up the empty note; an
        // item under the impact threshold is dropped without being counted.
        if (!gate_.selection_admits(item)) {
            ++held_back_;
            update_empty_note();
        }
        return arrival;
    }
    // A boot item is drawn silently and counted in boot_drawn instead, so boot_done can report the
    // whole load to the reader at once.
    arrival.headline = insert_news(item, !live);
    arrival.drawn = true;
    if (!live) ++feed_.boot_drawn;
    return arrival;
}

// exchange hands over the boot count and resets it to zero for the next load.
void FeedController::boot_done() { widgets_.reader.arrived(std::exchange(feed_.boot_drawn, 0)); }

std::string FeedController::insert_news(const feed::NewsItem& item, bool silent) {
    ui::assert_ui_thread();
    // The item is remembered before it is drawn, so a rebuild or an undo can draw it again;
    // news_count goes up only after drawing, so n names this item's tags.
    feed_.remember_item(item);

    const int n = feed_.news_count;
    const std::string& sentiment = item.sentiment;
    // The first three bytes of the sentiment name the family of the action tags: "negativo" gives
    // "neg". A shorter word is kept whole.
    const std::string pfx = sentiment.substr(0, 3);
    const Json& record = item.raw;
    const ItemLines lines{
        .meta = meta_text(_sent_label(sentiment), item.impact, _fmt_ts_local(member(record, "ts"), feed_.local_offset)),
        .headline = i18n::pick_field(record, "manchete"),
        .summary = i18n::pick_field(record, "resumo"),
        .analysis = {},
        .tickers = tickers::item_tickers(record),
        .source = field_text(record, "fonte"),
        .link = std::string(unicode::trim(field_text(record, "link"))),
    };
    const ItemOwnTags own{[n](int i) { return asset_tag(n, i); }, source_tag(n)};
    const std::string& hash = item.hash_trimmed;
    auto& view = widgets_.feed;
    {
        auto edit = view.edit();
        draw_item(view, edit, lines, item_family(sentiment_prefix(sentiment)), own, color_of(colors_->link_fg));
        // An item without a hash gets no registry entry, so it has no actions and the keyboard
        // walk passes over it.
        if (!hash.empty()) actions_->draw(n, hash, pfx, lines.headline, lines.summary);
        // The closing line break belongs to the same edit, and the braces end the edit before the
        // trim runs on the finished text.
        edit.append(u"\n");
    }
    trim_feed();
    if (!silent) widgets_.reader.arrived();
    ++feed_.news_count;
    update_count_label();
    if (empty_note_->isVisible()) empty_note_->hide();
    return lines.headline;
}

bool FeedController::show_item(const std::string& hash, bool open) {
    // Entries come in item-number order, so when a hash repeats, the earliest drawn item wins.
    for (const auto& [n, entry] : actions_->entries()) {
        if (entry.hash != hash) continue;
        const auto ranges = widgets_.feed.tag_ranges(qs(entry.ver_tag));
        if (!ranges.empty()) widgets_.feed.scroll_to(ranges.front().start);
        if (open && !entry.expanded) actions_->toggle_article(n);
        return true;
    }
    return false;
}

void FeedController::insert_quote(const feed::QuoteItem& item) {
    // What is quoted, when the relay names it, before its two values.
    const std::string asset = text_of(member(item, "ativo"));
    // Parts are joined by two blanks; with no asset, the asset and its two blanks are left out,
    // and the time is followed directly by the two values.
    const std::string line = i18n::t("feed.quote_tag") + " " + _fmt_ts_local(member(item, "ts"), feed_.local_offset) +
                             "  " + (asset.empty() ? "" : asset + "  ") + text_of(member(item, "cotacao_t0")) + "  " +
                             text_of(member(item, "cotacao_t5")) + "\n";
    {
        auto edit = widgets_.feed.edit();
        edit.append(qs(line), {QUOTE_TAG});
    }
    trim_feed();
    widgets_.reader.arrived();
}

void FeedController::trim_feed() {
    // Any exception from trimming is swallowed, so drawing an item never fails because of it.
    try {
        widgets_.feed.trim_lines(FeedState::FEED_MAX_LINES);
    } catch (...) {
        // The feed stays longer until the next trim succeeds.
    }
}

void FeedController::update_count_label() {
    widgets_.count.setText(qs(i18n::t("feed.count", {{"n", std::to_string(feed_.news_count)}})));
}

void FeedController::clear_feed() {
    // The remembered items are set aside for undo_clear; a later clear replaces them, so only the
    // last clear can be undone.
    cleared_ = std::move(feed_.feed_items);
    widgets_.feed.clear();
    feed_.news_count = 0;
    actions_->forget();
    // A moved-from deque is valid but its contents are unspecified, hence the explicit clear.
    feed_.feed_items.clear();
    hidden_remembered_ = 0;
    // held_back_ restarts only here and not on a rebuild, because it counts arrivals refused since
    // the last clear.
    held_back_ = 0;
    update_count_label();
    update_empty_note();
    widgets_.reader.go_to_end();
    undo_->offer("feed.cleared_undo");
}

void FeedController::undo_clear() {
    std::deque<feed::NewsItem> items = std::move(cleared_);
    cleared_.clear();
    // Cleared items come first and those that arrived since follow, in arrival order; above
    // FEED_ITEMS_CAP the oldest are dropped from the front. With three cleared, two new and a cap
    // of four, the first cleared item is lost.
    for (auto& item : feed_.feed_items) items.push_back(std::move(item));
    while (items.size() > FeedState::FEED_ITEMS_CAP) items.pop_front();
    feed_.feed_items = std::move(items);
    rebuild_feed();
}

void FeedController::update_empty_note() {
    // An empty filters_active counts as no filter in force.
    const bool filtered = gate_.filters_active && gate_.filters_active();
    if (feed_.news_count > 0 || hidden() == 0 || !filtered) {
        empty_note_->hide();
        return;
    }
    empty_note_->setText(qs(i18n::t("feed.all_filtered", {{"n", std::to_string(hidden())}})));
    empty_note_->show();
}

// Where the reader is: at the end, or with an item's action line at a height of the
// view (the first one on screen from its top).
FeedController::Place FeedController::place() const {
    const TaggedTextView& view = widgets_.feed;
    Place place;
    place.at_end = view.at_end();
    if (place.at_end) return place;
    const int top = view.shown_range().start;
    // Item order is feed order. The first item whose view action starts at or below the top sets
    // y; it and every later item are kept, so restore can fall back to the next one if the first
    // is hidden after the rebuild.
    for (const auto& [n, entry] : actions_->entries()) {
        if (place.hashes.empty()) {
            const auto ranges = view.tag_ranges(qs(entry.ver_tag));
            if (ranges.empty() || ranges.front().start < top) continue;
            place.y = view.character_rect(ranges.front().start).top();
        }
        place.hashes.push_back(entry.hash);
    }
    place.at_end = place.hashes.empty();  // no item below the top: the reader sees the last ones
    return place;
}

// The first of the items that is drawn again goes where the first one showed; none (the
// new selection hides them all): the end.
void FeedController::restore(const Place& place) {
    TaggedTextView& view = widgets_.feed;
    if (!place.at_end) {
        std::unordered_map<std::string, const ArticleEntry*> drawn;
        // emplace keeps the first entry of a repeated hash.
        for (const auto& [n, entry] : actions_->entries()) drawn.emplace(entry.hash, &entry);
        for (const std::string& hash : place.hashes) {
            const auto found = drawn.find(hash);
            if (found == drawn.end()) continue;
            const auto ranges = view.tag_ranges(qs(found->second->ver_tag));
            // A drawn entry whose action has no range sends the reader to the end instead of
            // trying a later item.
            if (ranges.empty()) break;
            view.place_line(ranges.front().start, place.y);
            return;
        }
    }
    view.scroll_to_end();
}

void FeedController::rebuild_feed() {
    // Taken before anything is cleared, because it reads the old view and the old registry.
    const Place before = place();
    const std::deque<feed::NewsItem> items = std::move(feed_.feed_items);
    widgets_.feed.clear();
    feed_.news_count = 0;
    actions_->forget();
    feed_.feed_items.clear();
    hidden_remembered_ = 0;
    // Admitted items are remembered again by insert_news; refused ones are put back here and
    // counted as hidden, so no remembered item is lost.
    for (const auto& item : items) {
        if (admits(item, false)) {
            insert_news(item, true);
        } else {
            feed_.feed_items.push_back(item);
            ++hidden_remembered_;
        }
    }
    update_count_label();
    update_empty_note();
    restore(before);
    widgets_.reader.forget_arrivals();
}

}  // namespace ostrel::feedview
