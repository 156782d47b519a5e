#pragma once
// The feed from the keyboard: J and K walk a current item (framed, scrolled into view),
// Home and End go to the first and the last one; Tab and Shift+Tab go through the current
// item's links (assets, source, view, read aloud, share) and leave the feed past either
// end; Enter or Space activates the chosen link, or views/hides the article when none is
// chosen. The frames show while the keyboard drives the feed; a click hides them.
// UI thread only.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "feedview/text_tags.h"

class QKeyEvent;
class QPainter;

namespace ostrel::feedview {

class ArticleActions;
class TaggedTextView;

// The own tags of an item's clickable ranges beside its actions: the i-th asset and the
// source link of item `n`.
QString asset_tag(int n, int i);
QString source_tag(int n);

class FeedKeys : public QObject {
  public:
    FeedKeys(TaggedTextView& view, const ArticleActions& actions);

    void set_color(const QColor& color);

    // The current item's number and the own tag of its chosen link ("" for none).
    std::optional<int> current() const;
    const QString& chosen_link() const { return link_; }
    // Whether the frames are drawn now.
    bool showing() const;

    // The current item's text, from its first line to the end of its last one.
    std::optional<TextRange> item_range(int n) const;
    // The own tags of the item's clickable ranges, in text order.
    QStringList links(int n) const;

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool key_pressed(const QKeyEvent& key);
    void clicked(QPoint at);
    // The item drawn at a point of the viewport.
    std::optional<int> item_at(QPoint viewport_point) const;
    // Makes item `n` current (no link chosen) and, with `scroll`, scrolls it into view.
    void go_to(int n, bool scroll = true);
    void step(int direction);
    // Chooses the next or previous link; false past either end (the link is unchosen).
    bool step_link(int direction);
    // The first item whose first line is on screen, else the last item.
    std::optional<int> first_shown() const;
    void paint(QPainter& painter) const;
    void repaint_view() const;

    TaggedTextView& view_;
    const ArticleActions& actions_;
    QColor color_ = Qt::blue;
    int n_ = -1;
    std::string hash_;  // the current item's, which finds it again after a rebuild
    QString link_;
    bool by_keyboard_ = false;
};

}  // namespace ostrel::feedview
