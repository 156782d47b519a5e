/*
 * Draws a news item into a tagged text view: a leading blank line, the meta line, the headline,
 * then the summary and analysis when present, the tickers and the source with its link. Shared
 * tags give each family of items its fonts and colours, while every clickable range also carries
 * its own tag, coloured and bound to a click that opens an address. The view's colours and the
 * helpers for reading records and colour strings sit alongside.
 */
#include "feedview/item_drawing.h"

#include "feedview/feed_format.h"
#include "feedview/tickers.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "ui/open_external.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

// The static null object is returned by reference, so the result outlives the call even when
// nothing is found.
const Json& member(const Json& record, const char* key) {
    static const Json none;
    if (!record.is_object()) return none;
    const auto it = record.find(key);
    return it == record.end() ? none : *it;
}

// A string that QColor cannot parse gives an invalid colour.
QColor color_of(const std::string& hex) { return QColor(QString::fromStdString(hex)); }

void configure_sentiment_families(TaggedTextView& view, const themes::Palette& c) {
    const struct {
        const char* pfx;
        const std::string& fg;
        const std::string& bg;
    } families[] = {{"neg_", c.neg_fg, c.neg_bg}, {"pos_", c.pos_fg, c.pos_bg}, {"neu_", c.neu_fg, c.neu_bg}};
    for (const auto& f : families) {
        configure_item_family(view, QLatin1String(f.pfx), color_of(f.fg), color_of(c.fg), color_of(f.bg));
    }
}

// The first three characters plus "_", naming one of the families configured above.
QString sentiment_prefix(const std::string& sentiment) { return QString::fromStdString(sentiment.substr(0, 3) + "_"); }

void set_view_colors(TaggedTextView& view, const std::string& fg, const std::string& bg) {
    view.set_colors(color_of(bg), color_of(fg));
    view.setProperty("ostrel_fg", QString::fromStdString(fg));
    view.setProperty("ostrel_bg", QString::fromStdString(bg));
}

void style_own_tag(TaggedTextView& view, const QString& tag, const QColor& link_fg) {
    view.configure_tag(tag, TagStyle{.foreground = link_fg}, TagScope::item);
}

void recolor_own_tags(TaggedTextView& view, const QColor& link_fg) {
    // The edit stays open across the loop, since style_own_tag has to run inside an open edit.
    auto edit = view.edit();
    for (const QString& tag : view.styled_item_tags()) style_own_tag(view, tag, link_fg);
}

void bind_address(TaggedTextView& view, const QString& tag, std::string address) {
    // The address is moved into the handler, and the guard wraps each open.
    view.bind_click(
        tag, [address = std::move(address)](const TagHit&) { ui::guard([&address] { open_external(address); }); });
}

void append_tickers(TaggedTextView& view, TaggedTextView::Edit& edit, const std::vector<std::string>& tickers,
                    const QString& label, const QStringList& body, const std::function<QString(int)>& own_tag,
                    const QColor& link_fg) {
    if (tickers.empty()) return;
    edit.append(QString(label + u' '), body);
    for (std::size_t i = 0; i < tickers.size(); ++i) {
        // The separator precedes every ticker but the first.
        if (i > 0) edit.append(u", ", body);
        // For the i-th ticker, counted from 0.
        const QString tag = own_tag(static_cast<int>(i));
        style_own_tag(view, tag, link_fg);
        edit.append(ui::qs(tickers[i]), {LINK_TAG, tag});
        // The page's address is made on the click: most tickers drawn are never clicked.
        view.bind_click(tag, [ticker = tickers[i]](const TagHit&) {
            ui::guard([&ticker] { open_external(tickers::asset_search_url(ticker)); });
        });
    }
    // The break carries no tags, so body styling stops at the end of the line.
    edit.append(u"\n");
}

void append_source_and_link(TaggedTextView& view, TaggedTextView::Edit& edit, const std::string& source,
                            const std::string& link, const QStringList& body, const QString& own_tag,
                            const QColor& link_fg) {
    if (!source.empty()) {
        edit.append(ui::qs(i18n::t("feed.source") + " " + source + "  "), body);
    }
    // The source is drawn even when the link is not a web link; neither part ends the line.
    if (http::is_web_link(link)) {
        style_own_tag(view, own_tag, link_fg);
        edit.append(ui::qs(link_display_text(link)), {LINK_TAG, own_tag});
        bind_address(view, own_tag, link);
    }
}

}  // namespace ostrel::feedview

namespace ostrel::feedview {

ItemFamily item_family(const QString& prefix) {
    // The prefix "pos_" gives "pos_meta", "pos_headline" and "pos_body", each as a one-tag list.
    return {
        {prefix + QStringLiteral("meta")}, {prefix + QStringLiteral("headline")}, {prefix + QStringLiteral("body")}};
}

void configure_item_family(TaggedTextView& view, const QString& prefix, const QColor& meta_fg, const QColor& text_fg,
                           std::optional<QColor> background) {
    const QString family = QString::fromLatin1(ui::FONT_FAMILY);
    const ItemFamily tags = item_family(prefix);
    view.configure_tag(
        tags.meta.front(),
        TagStyle{.foreground = meta_fg, .background = background, .font_family = family, .point_size = 9, .bold = true},
        TagScope::shared);
    view.configure_tag(
        tags.headline.front(),
        TagStyle{
            .foreground = text_fg, .background = background, .font_family = family, .point_size = 11, .bold = true},
        TagScope::shared);
    view.configure_tag(tags.body.front(), TagStyle{.foreground = text_fg, .background = background}, TagScope::shared);
}

void configure_small_tag(TaggedTextView& view, const QString& tag, const QColor& fg, bool underline) {
    TagStyle style{.foreground = fg, .font_family = QString::fromLatin1(ui::FONT_FAMILY), .point_size = 9};
    // Without the flag, underline keeps the TagStyle default.
    if (underline) style.underline = true;
    view.configure_tag(tag, style, TagScope::shared);
}

void draw_item(TaggedTextView& view, TaggedTextView::Edit& edit, const ItemLines& lines, const ItemFamily& family,
               const ItemOwnTags& own, const QColor& link_fg) {
    // The blank line parts this item from whatever comes before it.
    edit.append(u"\n");
    edit.append(ui::qs(lines.meta + "\n"), family.meta);
    edit.append(ui::qs(lines.headline + "\n"), family.headline);
    // Meta and headline are always drawn, even when empty; summary and analysis only when present.
    if (!lines.summary.empty()) edit.append(ui::qs(lines.summary + "\n"), family.body);
    if (!lines.analysis.empty()) edit.append(ui::qs("→ " + lines.analysis + "\n"), family.body);
    append_tickers(view, edit, lines.tickers, ui::qs(i18n::t("feed.assets")), family.body, own.ticker, link_fg);
    append_source_and_link(view, edit, lines.source, lines.link, family.body, own.link, link_fg);
}

}  // namespace ostrel::feedview
