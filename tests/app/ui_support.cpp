/*
 * Clicks go through QTest as real left-button mouse events; the language reset clears the locale
 * variables before choosing Portuguese.
 */
#include "ui_support.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "i18n/i18n.h"

namespace ostrel::testing {

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

void click_box(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    // The style reports where it draws the tick, so the click lands on it.
    const QRect tick = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, tick.center());
}

void neutral_language() {
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANG");
    i18n::set_language("pt");
}

}  // namespace ostrel::testing
