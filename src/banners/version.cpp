#include "banners/version.h"

namespace ostrel::version {

// OSTREL_APP_VERSION comes from the project version in the top-level CMakeLists.txt.
constexpr std::string_view APP_VERSION = OSTREL_APP_VERSION;
const std::string_view VERSION = APP_VERSION;

}  // namespace ostrel::version
