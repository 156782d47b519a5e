#define PCRE2_CODE_UNIT_WIDTH 8
#include "util/regex.h"

#include <pcre2.h>

namespace ostrel {

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One pair of offsets is enough to learn whether there is a match.
pcre2_match_data* thread_match_data() {
    thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(1, nullptr));
    return data.get();
}

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned flags, std::string* error) {
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if ((flags & CASELESS) != 0) options |= PCRE2_CASELESS;
    int code_error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code_error,
                                     &offset, nullptr);
    if (code == nullptr) {
        if (error != nullptr) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(code_error, buffer, sizeof buffer);
            *error = reinterpret_cast<const char*>(buffer);
        }
        return std::nullopt;
    }
    // JIT is an optimisation only; the interpreter serves when it is unavailable.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto owned = std::make_shared<Code>();
    owned->code = code;
    return Regex(std::move(owned));
}

bool Regex::found_in(std::string_view subject) const {
    pcre2_match_data* data = thread_match_data();
    if (data == nullptr) return false;
    // An empty view may carry a null pointer, which PCRE2 accepts only with length 0.
    static const char empty = '\0';
    const char* start = subject.empty() ? &empty : subject.data();
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(start), subject.size(), 0, 0, data, nullptr);
    return rc >= 0;
}

}  // namespace ostrel
