#include "util/version.h"

namespace ostrel::version {

// OSTREL_APP_VERSION comes from the project version in the top-level CMakeLists.txt.
const std::string_view VERSION = OSTREL_APP_VERSION;

}  // namespace ostrel::version
