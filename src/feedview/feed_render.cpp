// Drawing news items and quotes into the feed, the feed's text styles, and the bounds
// on everything the feed keeps: its lines, the remembered items and the article registry.
#include <QLabel>
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/main_window.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "audio/audio.h"
#include "feedview/feed_format.h"
#include "feedview/item_drawing.h"
#include "feedview/reader_place.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "i18n/i18n.h"
#include "selection/selection_controller.h"
#include "storage/applog.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

using feedview::color_of;
using ui::qs;

namespace {

// The shared tag of quote lines, styled in the quote colour by _configure_feed_tags and applied to
// each whole line by _insert_quote.
const QString QUOTE_TAG = QStringLiteral("cot_line");

// Joins the prefix and the number: ("link_", 7) gives "link_7", the own tag of item 7's source
// link.
QString tag_name(const char* prefix, int n) { return QString::fromLatin1(prefix) + QString::number(n); }

// The sentiment family "neg", "pos" or "neu" names its tags "neg_meta", ...
QString family_prefix(const std::string& pfx) { return QString::fromStdString(pfx + "_"); }

}  // namespace

// Each sentiment family takes its own colour for the meta line and the palette's common text
// colour for headline and body, on its own background; the last step recolours the own tags
// already drawn, so it can run again after a theme switch.
void App::_configure_feed_tags() {
    auto& view = *window_->feed;
    const auto& c = *theme_.colors;
    const struct {
        const char* pfx;
        const std::string& fg;
        const std::string& bg;
    } families[] = {{"neg", c.neg_fg, c.neg_bg}, {"pos", c.pos_fg, c.pos_bg}, {"neu", c.neu_fg, c.neu_bg}};
    for (const auto& f : families) {
        feedview::configure_item_family(view, family_prefix(f.pfx), color_of(f.fg), color_of(c.fg), color_of(f.bg));
    }
    feedview::configure_small_tag(view, QUOTE_TAG, color_of(c.cot_fg));
    feedview::configure_small_tag(view, feedview::LINK_TAG, color_of(c.link_fg), true);
    feedview::recolor_own_tags(view, color_of(c.link_fg));
}

// The item is remembered before it is drawn, so every item stays available to _rebuild_feed; `n`
// is the count before this item, and all of its own tags are named with it.
void App::_insert_news(const feed::NewsItem& item, bool silent) {
    ui::assert_ui_thread();
    feed_.remember_item(item);

    const int n = feed_.news_count;
    const std::string sentiment = feed::sentiment_of(item);
    // The first three characters pick the family: a sentiment beginning with "neu" gives "neu",
    // hence the tags "neu_meta", "neu_headline" and "neu_body".
    const std::string pfx = sentiment.substr(0, 3);
    const int impact = feed::impact_of(item);
    const feedview::ItemLines lines{
        .meta = feedview::meta_text(_sent_label(sentiment), impact,
                                    _fmt_ts_local(feedview::member(item, "ts"), feed_.local_offset)),
        .headline = i18n::pick_field(item, "manchete"),
        .summary = i18n::pick_field(item, "resumo"),
        .analysis = {},
        .tickers = tickers::item_tickers(item),
        .source = field_text(item, "fonte"),
        .link = std::string(unicode::trim(field_text(item, "link"))),
    };
    // The second ticker of item 3 gets "ativo_3_1", and its source link gets "link_3".
    const feedview::ItemOwnTags own{[n](int i) { return QStringLiteral("ativo_%1_%2").arg(n).arg(i); },
                                    tag_name("link_", n)};
    const std::string hash = feed::news_hash_trimmed(item);
    auto& view = *window_->feed;
    {
        // The edit lives only in this block, so it has ended before the feed is trimmed and the
        // arrival counted.
        auto edit = view.edit();
        feedview::draw_item(view, edit, lines, feedview::item_family(family_prefix(pfx)), own,
                            color_of(theme_.colors->link_fg));
        // Only an item with a hash gets an article entry and actions.
        if (!hash.empty()) draw_actions(n, hash, pfx, lines.headline, lines.summary);
        // This ends the source-and-link line that draw_item leaves open, after the actions.
        edit.append(u"\n");
    }
    _trim_feed();
    // Silent drawing, as in a rebuild, counts no arrival and announces nothing.
    if (!silent) window_->reader->arrived();
    // The count rises only after drawing, because every tag above used the old value.
    ++feed_.news_count;
    _update_count_label();
    if (!silent) announce_news(item, lines.headline);
}

// The item's article entry and its actions at the end of its last line.
void App::draw_actions(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
                       const std::string& summary) {
    ArticleEntry entry;
    entry.id = feed_.next_entry_id++;
    entry.hash = hash;
    entry.pfx = pfx;
    entry.manchete = headline;
    entry.resumo = summary;
    entry.ver_tag = "ver_" + std::to_string(n);
    entry.ler_tag = "ler_" + std::to_string(n);
    entry.body_tag = "artbody_" + std::to_string(n);
    entry.share_tag = "share_" + std::to_string(n);
    // An entry already registered under `n` is replaced.
    feed_.articles[n] = entry;

    auto& view = *window_->feed;
    const QColor link_fg = color_of(theme_.colors->link_fg);
    auto edit = view.edit();
    // Each action is untagged blanks, then the translated label carrying LINK_TAG and the action's
    // own tag, whose click runs `fn`.
    const auto action = [&](const char* blanks, const std::string& tag, const char* key, std::function<void()> fn) {
        edit.append(QString::fromLatin1(blanks));
        feedview::style_own_tag(view, qs(tag), link_fg);
        edit.append(qs(i18n::t(key)), {feedview::LINK_TAG, qs(tag)});
        _bind_action(tag, std::move(fn));
    };
    action("    ", entry.ver_tag, "feed.see", [this, n] { _toggle_article(n); });
    // Without speech the read action is not drawn, though entry.ler_tag is still set.
    if (feed_.speech_available) action("   ", entry.ler_tag, "feed.read", [this, n] { _toggle_read(n); });
    action("   ", entry.share_tag, "feed.share", [this, hash, tag = entry.share_tag] { _copy_share_link(hash, tag); });
    _prune_articles();
}

// The alert and speech step of a live item: hands its work to the audio threads and
// returns at once. The item stays drawn whatever happens here.
void App::announce_news(const feed::NewsItem& item, const std::string& headline) {
    // Stays false unless the call returns true; an exception is written to stderr and leaves it
    // false, so the failure status is then shown.
    bool done = false;
    try {
        done =
            audio::announce(item, headline, true, selection_->item_financial(item), {switches_.alarm, switches_.voice});
    } catch (...) {
        std::fprintf(stderr, "%s\n", applog::describe(std::current_exception()).c_str());
    }
    if (done) return;
    // Setting the status is guarded too, so nothing thrown here leaves this method.
    try {
        _set_conn_status(i18n::t("status.audio_fail"), "");
    } catch (...) {}
}

void App::_insert_quote(const feed::QuoteItem& item) {
    // Builds "[COT] <time>  <t0>  <t5>" with a line break, all of it tagged QUOTE_TAG.
    const std::string line = "[COT] " + _fmt_ts_local(feedview::member(item, "ts"), feed_.local_offset) + "  " +
                             text_of(feedview::member(item, "cotacao_t0")) + "  " +
                             text_of(feedview::member(item, "cotacao_t5")) + "\n";
    {
        auto edit = window_->feed->edit();
        edit.append(qs(line), {QUOTE_TAG});
    }
    _trim_feed();
    // Unlike news, a quote always counts as an arrival.
    window_->reader->arrived();
}

// Whether the text of an open article is within the range.
bool App::article_in(feedview::TextRange range) const {
    // Only expanded entries count, and any overlap is enough: a body at [100,200) meets the range
    // [50,100] because 100 <= 100 and 50 < 200, but not [200,300] because 200 < 200 fails.
    for (const auto& [n, entry] : feed_.articles) {
        if (!entry.expanded) continue;
        for (const auto& body : window_->feed->tag_ranges(qs(entry.body_tag))) {
            if (body.start <= range.end && range.start < body.end) return true;
        }
    }
    return false;
}

void App::_trim_feed() {
    try {
        // This caps the view at 6000 lines.
        window_->feed->trim_lines(feedview::FeedState::FEED_MAX_LINES);
    } catch (...) {
        // The feed stays longer until the next trim succeeds.
    }
}

void App::_prune_articles() { feed_.prune_articles(); }

void App::_update_count_label() {
    window_->lbl_count->setText(qs(i18n::t("feed.count", {{"n", std::to_string(feed_.news_count)}})));
}

// The remembered items are dropped as well, so a later rebuild draws nothing.
void App::_clear_feed() {
    window_->feed->clear();
    feed_.forget_drawn();
    feed_.feed_items.clear();
    _update_count_label();
    window_->reader->go_to_end();
}

void App::_rebuild_feed() {
    // The items are moved out first because _insert_news pushes each admitted item back through
    // remember_item; items not admitted are pushed back directly, so the queue keeps its original
    // order.
    const std::deque<feed::NewsItem> items = std::move(feed_.feed_items);
    window_->feed->clear();
    feed_.forget_drawn();
    feed_.feed_items.clear();
    for (const auto& item : items) {
        if (selection_->admits(item)) {
            _insert_news(item, true);
        } else {
            feed_.feed_items.push_back(item);
        }
    }
    _update_count_label();
    // Redrawn items are not new, so the reader's count is dropped instead of raised.
    window_->reader->forget_arrivals();
}

}  // namespace ostrel
