#pragma once
// Keeps the reader's place in the feed while news flows. New text at the end is followed
// only while the view is scrolled to its end, no open article is on screen and the
// pointer does not rest on a clickable range; otherwise the text on screen stays where it
// is and a marker over the view's lower corner counts what arrived. A click on the
// marker goes to the end, which follows new text again.
#include <QObject>
#include <functional>

#include "feedview/text_tags.h"
#include "ui/themes.h"

class QPushButton;

namespace ostrel::feedview {

class TaggedTextView;

class ReaderPlace : public QObject {
  public:
    // Whether an open article has text within the range shown.
    using ReadingFn = std::function<bool(TextRange shown)>;

    explicit ReaderPlace(TaggedTextView& view);

    void set_reading(ReadingFn reading) { reading_ = std::move(reading); }
    // After `count` items or quotes were drawn at the end of the view.
    void arrived(int count = 1);
    // Scrolls to the end and follows new text again; the marker goes.
    void go_to_end();
    // The feed was drawn anew: what was counted is no longer below.
    void forget_arrivals();

    bool following() const { return following_; }
    int unseen() const { return unseen_; }
    QPushButton* marker() const { return marker_; }

    void apply_colors(const themes::Palette& c);
    void relabel();

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool holds() const;
    void show_unseen();
    void hide_marker();
    void place_marker();

    TaggedTextView& view_;
    QPushButton* marker_;
    ReadingFn reading_;
    bool following_ = true;  // the user left the view at its end
    int unseen_ = 0;
};

}  // namespace ostrel::feedview
