#pragma once
// Truth value of a JSON value the way the relay and the configuration mean it.
#include "util/json.h"

namespace ostrel {

// False for absent/null, false, 0, "", [] and {}; true otherwise. Spelled out for
// text because nlohmann's empty() is false for every string.
inline bool truthy(const Json& value) {
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !is_falsy(value);
}

}  // namespace ostrel
