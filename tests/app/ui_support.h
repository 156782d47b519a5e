#pragma once
// Mouse clicks on real widgets, as a user makes them, and a neutral language to start from.

class QCheckBox;
class QWidget;

namespace ostrel::testing {

// Clicks a widget's centre with the left button.
void click(QWidget* widget);
// Clicks the tick box itself: a box may be much wider than its text.
void click_box(QCheckBox* box);

// The system language decides when config.json names none: make it say nothing, and
// start from Portuguese.
void neutral_language();

}  // namespace ostrel::testing
