/*
 * Forwards a palette to each selection window still open; a closed window's QPointer is null and
 * is skipped.
 */
#include "selection/selection_windows.h"

#include "selection/filters_window.h"
#include "selection/topics_window.h"

namespace ostrel::selection {

void SelectionWindows::apply_colors(const themes::Palette& colors) const {
    if (topics) topics->apply_colors(colors);
    if (filters) filters->apply_colors(colors);
}

}  // namespace ostrel::selection
