#pragma once
// UTF-8 text as a QString, mouse clicks on real widgets as a user makes them, the named
// parts of a window, and a neutral language to start from.
#include <QObject>
#include <QString>
#include <QtGlobal>

class QCheckBox;
class QWidget;

namespace ostrel::testing {

// The part of `window` named `name` (the main window names each part after itself); a
// missing one ends the test run with its name.
template <class Part>
Part* part(const QObject& window, const char* name) {
    Part* found = window.findChild<Part*>(QLatin1String(name));
    if (found == nullptr) qFatal("the window has no part named %s", name);
    return found;
}

// UTF-8 text as a QString.
inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Clicks a widget's centre with the left button.
void click(QWidget* widget);
// Clicks the tick box itself: a box may be much wider than its text.
void click_box(QCheckBox* box);

// The system language decides when config.json names none: make it say nothing, and
// start from Portuguese.
void neutral_language();

}  // namespace ostrel::testing
