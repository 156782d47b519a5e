#pragma once
// Text formats for the merged styles of tag sets. Equal styles share one entry, so the
// document's format store only ever holds as many formats as there are distinct looks,
// however many items pass through the view.
#include "feedview/text_tags.h"
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <vector>

namespace ostrel::feedview::detail {

class FormatCache {
  public:
    // The key of the entry for this style, created on first use.
    int key_for(const TagStyle& style);

    const QTextCharFormat& chars(int key) const { return entries_[key].chars; }
    // The look of a line whose break carries the style: its background across the width.
    const QTextBlockFormat& line(int key) const { return entries_[key].line; }
    bool same_chars(int a, int b) const;
    bool same_line(int a, int b) const;

    // The document's index of line(key) once seen there; -1 while unknown.
    int line_index(int key) const { return entries_[key].line_index; }
    void learn_line_index(int key, int index) { entries_[key].line_index = index; }
    // The document dropped its formats (cleared): indexes must be learnt again.
    void forget_indices();

    std::size_t size() const { return entries_.size(); }

    // Point sizes of the styles multiplied by `scale`; every entry keeps its key.
    void set_scale(double scale);
    double scale() const { return scale_; }

  private:
    struct Entry {
        TagStyle style;
        QTextCharFormat chars;
        QTextBlockFormat line;
        int line_index = -1;
    };
    std::vector<Entry> entries_;
    double scale_ = 1;
};

}  // namespace ostrel::feedview::detail
