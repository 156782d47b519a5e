#pragma once
// The search bar under the strips: the query entry, the search button and, below them,
// the help line shown while the entry has the focus. The search controller connects it
// and relabels it.
#include <QWidget>

#include "ui/themes.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel::feedview {

class SearchBar : public QWidget {
  public:
    explicit SearchBar(QWidget* parent);

    void apply_colors(const themes::Palette& c);

    QFrame* bar = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* button = nullptr;
    QLabel* help = nullptr;
};

}  // namespace ostrel::feedview
