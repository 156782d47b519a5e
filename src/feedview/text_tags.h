#pragma once
// Value types of the tagged text view: ranges, tag styles and the handlers bound to tags.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace ostrel::feedview {

// A half-open range [start, end) of positions in the view's text. Every line break counts
// as one position, so positions match the text as plain text with "\n" line breaks.
struct TextRange {
    int start = 0;
    int end = 0;

    int length() const { return end - start; }
    bool empty() const { return end <= start; }
    bool contains(int pos) const { return pos >= start && pos < end; }
    bool operator==(const TextRange&) const = default;
};

// How text carrying a tag looks. A field left unset leaves that property to the tags of
// lower priority on the same text, and finally to the view's font and colours.
struct TagStyle {
    std::optional<QColor> foreground{};
    std::optional<QColor> background{};
    std::optional<QString> font_family{};
    std::optional<double> point_size{};
    std::optional<bool> bold{};
    std::optional<bool> underline{};

    // This style laid over `lower`: every field set here wins.
    TagStyle over(const TagStyle& lower) const;
    bool operator==(const TagStyle&) const = default;
};

// Whether a tag outlives its text. Shared tags (the styles of a theme) stay defined for
// the life of the view; item tags (one item's clickable range) are forgotten, with their
// style and bindings, once their text and everything before it has been trimmed away.
enum class TagScope { shared, item };

// What a pointer event hit: the tag bound to it and the whole range of that tag around
// the character under the pointer.
struct TagHit {
    QString tag;
    TextRange range;
};

// Bindings run on the UI thread, from the view's mouse handling. They may edit the view.
using ClickHandler = std::function<void(const TagHit& hit)>;
using HoverHandler = std::function<void(const TagHit& hit, bool entered)>;

}  // namespace ostrel::feedview
