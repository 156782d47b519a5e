#pragma once
// The open topics and filters windows: at most one of each, so two windows never edit
// the same list positions drawn at different times. Null once a window has closed.
#include <QPointer>

#include "ui/themes.h"

namespace ostrel::selection {

class TopicsWindow;
class FiltersWindow;

struct SelectionWindows {
    QPointer<TopicsWindow> topics;
    QPointer<FiltersWindow> filters;

    // The open windows take the colours of `colors`.
    void apply_colors(const themes::Palette& colors) const;
};

}  // namespace ostrel::selection
