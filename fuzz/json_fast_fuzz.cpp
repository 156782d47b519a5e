// The fast JSON path of the stream gives exactly what nlohmann's parser gives: the
// same acceptance, the same types, values and member order, for every document within
// the nesting bound; a deeper one is refused whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json_fast.h"

namespace {

bool same(const ostrel::Json& a, const ostrel::Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ia = a.items().begin();
        for (const auto& [key, value] : b.items()) {
            if (ia.key() != key || !same(ia.value(), value)) return false;
            ++ia;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_number_float()) return a.dump() == b.dump();
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ostrel::JsonFault fault = ostrel::JsonFault::none;
    auto fast = ostrel::parse_json_fast(text, &fault);
    if (ostrel::nests_deeper(text)) {
        if (fast || fault != ostrel::JsonFault::too_deep) std::abort();
        return 0;
    }
    if (fault == ostrel::JsonFault::too_deep) std::abort();
    auto reference = ostrel::parse_json(text);
    if (fast.has_value() != reference.has_value()) std::abort();
    if (fast && !same(*fast, *reference)) std::abort();
    return 0;
}
