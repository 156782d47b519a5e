#pragma once
// Telling painted colours apart in the UI tests.
#include <QColor>
#include <cstdlib>

namespace ostrel::testing {

// How far apart two colours are, summed over the red, green and blue channels.
inline int color_distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace ostrel::testing
