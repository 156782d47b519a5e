// Drawing news items and quotes into the feed, the feed's text styles, and the bounds
// on everything the feed keeps: its lines, the remembered items and the article registry.
#include <QLabel>
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/feed_format.h"
#include "feedview/item_drawing.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "i18n/i18n.h"
#include "selection/filters.h"
#include "storage/applog.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

using feedview::TagScope;
using feedview::TagStyle;
using ui::qs;

namespace {

const QString FONT_FAMILY = QStringLiteral("Segoe UI");
const QString LINK_TAG = QStringLiteral("link");

QString tag_name(const char* prefix, int n) {
    return QString::fromLatin1(prefix) + QString::number(n);
}

// The three tags of a sentiment family: meta, headline, body.
struct FamilyTags {
    QStringList meta, headline, body;
};

FamilyTags family_tags(const std::string& pfx) {
    const QString p = QString::fromStdString(pfx);
    return {{p + QStringLiteral("_meta")}, {p + QStringLiteral("_headline")}, {p + QStringLiteral("_body")}};
}

}  // namespace

void App::_configure_feed_tags() {
    auto& view = *w_.feed;
    const auto& c = *colors_;
    const auto color = feedview::color_of;
    const struct {
        const char* pfx;
        const std::string& fg;
        const std::string& bg;
    } families[] = {{"neg", c.neg_fg, c.neg_bg}, {"pos", c.pos_fg, c.pos_bg}, {"neu", c.neu_fg, c.neu_bg}};
    for (const auto& f : families) {
        const QString p = QString::fromLatin1(f.pfx);
        view.configure_tag(p + QStringLiteral("_meta"),
                           TagStyle{.foreground = color(f.fg), .background = color(f.bg), .font_family = FONT_FAMILY,
                                    .point_size = 9, .bold = true},
                           TagScope::shared);
        view.configure_tag(p + QStringLiteral("_headline"),
                           TagStyle{.foreground = color(c.fg), .background = color(f.bg), .font_family = FONT_FAMILY,
                                    .point_size = 11, .bold = true},
                           TagScope::shared);
        view.configure_tag(p + QStringLiteral("_body"), TagStyle{.foreground = color(c.fg), .background = color(f.bg)},
                           TagScope::shared);
    }
    view.configure_tag(QStringLiteral("cot_line"),
                       TagStyle{.foreground = color(c.cot_fg), .font_family = FONT_FAMILY, .point_size = 9},
                       TagScope::shared);
    view.configure_tag(LINK_TAG,
                       TagStyle{.foreground = color(c.link_fg), .font_family = FONT_FAMILY, .point_size = 9,
                                .underline = true},
                       TagScope::shared);
    recolor_own_tags();
}

// Every clickable range carries a tag of its own coloured when it was drawn; after a
// theme switch the ranges still in the feed take the new link colour with the rest.
void App::recolor_own_tags() {
    auto& view = *w_.feed;
    const QColor link_fg = feedview::color_of(colors_->link_fg);
    auto edit = view.edit();
    const auto recolor = [&](const QString& tag) {
        if (!view.knows_tag(tag)) return false;
        feedview::style_own_tag(view, tag, link_fg);
        return true;
    };
    // Items take four lines at least, so only the newest ones can still be in the feed.
    const int first = std::max(0, feed_.news_count - FEED_MAX_LINES / 4);
    for (int n = first; n < feed_.news_count; ++n) {
        for (const char* prefix : {"link_", "ver_", "ler_", "share_"}) recolor(tag_name(prefix, n));
        for (int i = 0; recolor(QStringLiteral("ativo_%1_%2").arg(n).arg(i)); ++i) {
        }
    }
}

void App::_insert_news(const feed::NewsItem& item, bool silent) {
    ui::assert_ui_thread();
    feed_view_.feed_items.push_back(item);
    if (feed_view_.feed_items.size() > FEED_ITEMS_CAP) feed_view_.feed_items.pop_front();

    const int n = feed_.news_count;
    const std::string sentiment = feed::sentiment_of(item);
    const std::string pfx = sentiment.substr(0, 3);
    const int impact = feed::impact_of(item);
    const std::string headline = i18n::pick_field(item, "manchete");
    const std::string summary = i18n::pick_field(item, "resumo");
    const std::string source = field_text(item, "fonte");
    const std::string link(unicode::trim(field_text(item, "link")));
    const std::string hash = feed::news_hash_trimmed(item);
    const std::string meta = feedview::meta_text(
        _sent_label(sentiment), impact, _fmt_ts_local(feedview::member(item, "ts"), feed_view_.local_offset));
    const FamilyTags tags = family_tags(pfx);
    const QColor link_fg = feedview::color_of(colors_->link_fg);
    auto& view = *w_.feed;
    {
        auto edit = view.edit();
        edit.append(u"\n");
        edit.append(qs(meta + "\n"), tags.meta);
        edit.append(qs(headline + "\n"), tags.headline);
        if (!summary.empty()) edit.append(qs(summary + "\n"), tags.body);
        feedview::append_tickers(
            view, edit, tickers::item_tickers(item), qs(i18n::t("feed.assets")), tags.body,
            [n](int i) { return QStringLiteral("ativo_%1_%2").arg(n).arg(i); }, link_fg);
        feedview::append_source_and_link(view, edit, source, link, tags.body, tag_name("link_", n), link_fg);
        if (!hash.empty()) draw_actions(n, hash, pfx, headline, summary);
        edit.append(u"\n");
    }
    _trim_feed();
    if (!silent) view.scroll_to_end();
    ++feed_.news_count;
    _update_count_label();
    if (!silent) announce_safely(item, sentiment, impact, headline);
}

// The item's article entry and its actions at the end of its last line.
void App::draw_actions(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
                       const std::string& summary) {
    ArticleEntry entry;
    entry.id = feed_view_.next_entry_id++;
    entry.hash = hash;
    entry.pfx = pfx;
    entry.manchete = headline;
    entry.resumo = summary;
    entry.ver_tag = "ver_" + std::to_string(n);
    entry.ler_tag = "ler_" + std::to_string(n);
    entry.body_tag = "artbody_" + std::to_string(n);
    entry.share_tag = "share_" + std::to_string(n);
    feed_view_.articles[n] = entry;

    auto& view = *w_.feed;
    const QColor link_fg = feedview::color_of(colors_->link_fg);
    auto edit = view.edit();
    const auto action = [&](const char* blanks, const std::string& tag, const char* key, std::function<void()> fn) {
        edit.append(QString::fromLatin1(blanks));
        feedview::style_own_tag(view, qs(tag), link_fg);
        edit.append(qs(i18n::t(key)), {LINK_TAG, qs(tag)});
        _bind_action(tag, std::move(fn));
    };
    action("    ", entry.ver_tag, "feed.see", [this, n] { _toggle_article(n); });
    if (feed_view_.speech_available) action("   ", entry.ler_tag, "feed.read", [this, n] { _toggle_read(n); });
    action("   ", entry.share_tag, "feed.share",
           [this, hash, tag = entry.share_tag] { _copy_share_link(hash, tag); });
    _prune_articles();
}

// Alert sounds and headline speech plug in here once the audio subsystem exists; until
// then a live item is announced by nothing.
void App::announce_news(const feed::NewsItem& /*item*/, const std::string& /*sentiment*/, int /*impact*/,
                        const std::string& /*headline*/) {}

void App::announce_safely(const feed::NewsItem& item, const std::string& sentiment, int impact,
                          const std::string& headline) {
    try {
        announce_news(item, sentiment, impact, headline);
    } catch (...) {
        // The item stays drawn; the failure is reported and the next item goes on.
        std::fprintf(stderr, "%s\n", applog::describe(std::current_exception()).c_str());
        try {
            _set_conn_status(i18n::t("status.audio_fail"), "");
        } catch (...) {
        }
    }
}

void App::_insert_quote(const feed::QuoteItem& item) {
    const std::string line = "[COT] " + _fmt_ts_local(feedview::member(item, "ts"), feed_view_.local_offset) + "  " +
                             text_of(feedview::member(item, "cotacao_t0")) + "  " +
                             text_of(feedview::member(item, "cotacao_t5")) + "\n";
    {
        auto edit = w_.feed->edit();
        edit.append(qs(line), {QStringLiteral("cot_line")});
    }
    _trim_feed();
    w_.feed->scroll_to_end();
}

void App::_trim_feed() {
    try {
        w_.feed->trim_lines(FEED_MAX_LINES);
    } catch (...) {
        // The feed stays longer until the next trim succeeds.
    }
}

void App::_prune_articles() {
    auto& articles = feed_view_.articles;
    if (articles.size() <= ARTICLES_CAP) return;
    auto keep_from = articles.begin();
    std::advance(keep_from, static_cast<long>(articles.size() - ARTICLES_KEEP));
    articles.erase(articles.begin(), keep_from);
}

void App::_update_count_label() {
    w_.lbl_count->setText(qs(i18n::t("feed.count", {{"n", std::to_string(feed_.news_count)}})));
}

void App::_clear_feed() {
    w_.feed->clear();
    feed_.news_count = 0;
    feed_view_.articles.clear();
    feed_view_.feed_items.clear();
    _update_count_label();
}

void App::_rebuild_feed() {
    const std::deque<feed::NewsItem> items = std::move(feed_view_.feed_items);
    w_.feed->clear();
    feed_.news_count = 0;
    feed_view_.articles.clear();
    feed_view_.feed_items.clear();
    for (const auto& item : items) {
        if (_topic_allows(item) && filters::matches(item, selection_.filters)) {
            _insert_news(item, true);
        } else {
            feed_view_.feed_items.push_back(item);
        }
    }
    _update_count_label();
}

}  // namespace ostrel
