#pragma once
// Drawing helpers shared by the feed and the search results: the ticker line, the
// source and web link, clickable ranges that open an address, and the view's colours.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "feedview/tagged_text.h"
#include "util/json.h"

namespace ostrel::feedview {

// Member `key` of a record; null when the record is not an object or lacks it.
const Json& member(const Json& record, const char* key);

QColor color_of(const std::string& hex);

// The view's background and text colours (also kept as the "ostrel_bg" and "ostrel_fg"
// properties, as the other themed widgets keep theirs).
void set_view_colors(TaggedTextView& view, const std::string& fg, const std::string& bg);

// Gives a clickable range's own tag the link colour; inside an open edit of the view.
void style_own_tag(TaggedTextView& view, const QString& tag, const QColor& link_fg);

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
