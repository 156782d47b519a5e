/*
 * Turns a TagStyle, a set of optional text attributes, into Qt character and line formats, and
 * caches one entry per distinct style in a vector whose index serves as the style's key. Styles
 * layer through over, where the fields set on the upper style win. The cache keeps the font scale:
 * set_scale rebuilds every stored character format, and forget_indices clears each entry's
 * line_index.
 */
#include "feedview/tag_formats.h"
#include <QBrush>
#include <QFont>
#include <QStringList>

namespace ostrel::feedview {

// Only the fields set on this style replace those of lower. Lower with bold and red, under this
// with blue, gives blue and bold.
TagStyle TagStyle::over(const TagStyle& lower) const {
    TagStyle out = lower;
    const auto take = [](auto& into, const auto& from) {
        if (from) {
            into = from;
        }
    };
    take(out.foreground, foreground);
    take(out.background, background);
    take(out.font_family, font_family);
    take(out.point_size, point_size);
    take(out.bold, bold);
    take(out.underline, underline);
    return out;
}

namespace detail {
namespace {

// Only the attributes that are set are written, so the rest fall through to the document's
// defaults. The point size is multiplied by the scale: 10 at 1.25 gives 12.5.
QTextCharFormat char_format_of(const TagStyle& style, double scale) {
    QTextCharFormat format;
    if (style.foreground) {
        format.setForeground(QBrush(*style.foreground));
    }
    if (style.background) {
        format.setBackground(QBrush(*style.background));
    }
    if (style.font_family) {
        format.setFontFamilies(QStringList{*style.font_family});
    }
    if (style.point_size) {
        format.setFontPointSize(*style.point_size * scale);
    }
    if (style.bold) {
        format.setFontWeight(*style.bold ? QFont::Bold : QFont::Normal);
    }
    if (style.underline) {
        format.setFontUnderline(*style.underline);
    }
    return format;
}

// The line format carries only the background.
QTextBlockFormat line_format_of(const TagStyle& style) {
    QTextBlockFormat format;
    if (style.background) {
        format.setBackground(QBrush(*style.background));
    }
    return format;
}

}  // namespace

// Linear search by equality. A new style is appended with line_index -1, and since nothing is
// removed, keys stay valid.
int FormatCache::key_for(const TagStyle& style) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].style == style) {
            return static_cast<int>(i);
        }
    }
    entries_.push_back(Entry{style, char_format_of(style, scale_), line_format_of(style), -1});
    return static_cast<int>(entries_.size() - 1);
}

bool FormatCache::same_chars(int a, int b) const {
    // A negative key equals only itself; two different keys match when their character formats are
    // equal.
    return a == b || (a >= 0 && b >= 0 && entries_[a].chars == entries_[b].chars);
}

bool FormatCache::same_line(int a, int b) const {
    // Lines compare only by background, as line_format_of uses nothing else.
    return a == b || (a >= 0 && b >= 0 && entries_[a].style.background == entries_[b].style.background);
}

void FormatCache::set_scale(double scale) {
    // Only the character formats are rebuilt, since line formats carry no size.
    scale_ = scale;
    for (Entry& entry : entries_) {
        entry.chars = char_format_of(entry.style, scale_);
    }
}

void FormatCache::forget_indices() {
    for (Entry& entry : entries_) {
        entry.line_index = -1;
    }
}

}  // namespace detail
}  // namespace ostrel::feedview
