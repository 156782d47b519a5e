#pragma once
// The one drawing path of news items, shared by the feed and the search results: the
// styles of an item's tags, the item's lines from its meta line to its source and link,
// clickable ranges that open an address, and the view's colours.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feedview/tagged_text.h"
#include "ui/themes.h"
#include "util/json.h"

namespace ostrel::feedview {

// The tag every clickable range carries beside its own tag: underlined, link-coloured.
inline const QString LINK_TAG = QStringLiteral("link");

// The tags of one look of items: "<prefix>meta", "<prefix>headline", "<prefix>body".
struct ItemFamily {
    QStringList meta, headline, body;
};
ItemFamily item_family(const QString& prefix);

// Defines the shared tags of a family: the meta line bold 9 pt in `meta_fg`, the
// headline bold 11 pt and the body in `text_fg`, all on `background` when there is one.
void configure_item_family(TaggedTextView& view, const QString& prefix, const QColor& meta_fg, const QColor& text_fg,
                           std::optional<QColor> background);
// The three families of items coloured by sentiment, "neg_", "pos_" and "neu_", in the
// palette's colours; `sentiment_prefix` names an item's family.
void configure_sentiment_families(TaggedTextView& view, const themes::Palette& c);
QString sentiment_prefix(const std::string& sentiment);
// Defines LINK_TAG and any other shared tag drawn in the client's font at 9 pt.
void configure_small_tag(TaggedTextView& view, const QString& tag, const QColor& fg, bool underline = false);

// What an item shows, already in the active language.
struct ItemLines {
    std::string meta, headline, summary;
    std::string analysis;  // drawn as "→ <analysis>" when there is one
    std::vector<std::string> tickers;
    std::string source, link;
};

// The own tags of an item's clickable ranges.
struct ItemOwnTags {
    std::function<QString(int)> ticker;  // of the i-th ticker
    QString link;
};

// Draws an item from its leading blank line to its source and link, which end without
// a line break (the caller adds the item's actions, then its own breaks).
void draw_item(TaggedTextView& view, TaggedTextView::Edit& edit, const ItemLines& lines, const ItemFamily& family,
               const ItemOwnTags& own, const QColor& link_fg);

// Member `key` of a record; null when the record is not an object or lacks it.
const Json& member(const Json& record, const char* key);

QColor color_of(const std::string& hex);

// The view's background and text colours (also kept as the "ostrel_bg" and "ostrel_fg"
// properties, as the other themed widgets keep theirs).
void set_view_colors(TaggedTextView& view, const std::string& fg, const std::string& bg);

// Gives a clickable range's own tag the link colour; inside an open edit of the view.
void style_own_tag(TaggedTextView& view, const QString& tag, const QColor& link_fg);

// Every clickable range has an own tag coloured when it was drawn: after a theme switch
// those still in the view take the new link colour.
void recolor_own_tags(TaggedTextView& view, const QColor& link_fg);

// A click on the tag opens `address` in the web browser (http and https only).
void bind_address(TaggedTextView& view, const QString& tag, std::string address);

// The tickers of an item: `label` and a blank with `body`, then each ticker as its own
// clickable range (`own_tag(i)` and `link`) opening its asset page, separated by ", "
// with `body`, and a line break without tags. Nothing when there are no tickers.
void append_tickers(TaggedTextView& view, TaggedTextView::Edit& edit, const std::vector<std::string>& tickers,
                    const QString& label, const QStringList& body, const std::function<QString(int)>& own_tag,
                    const QColor& link_fg);

// "Source: <source>  " with `body` when there is a source, then the shortened web link
// as a clickable range (`own_tag` and `link`) opening the whole link, when it is one.
void append_source_and_link(TaggedTextView& view, TaggedTextView::Edit& edit, const std::string& source,
                            const std::string& link, const QStringList& body, const QString& own_tag,
                            const QColor& link_fg);

}  // namespace ostrel::feedview
