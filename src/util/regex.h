#pragma once
// A compiled PCRE2 pattern for search tests, always in UTF mode with Unicode
// properties (\b, \w and \s follow Unicode), matching invalid UTF-8 subjects safely.
// Compile fixed patterns once and share them; searching is thread-safe.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Regex {
  public:
    enum Flags : unsigned { NONE = 0, CASELESS = 1 };

    // nullopt when the pattern does not compile (the error text in `error`).
    static std::optional<Regex> compile(std::string_view pattern, unsigned flags = NONE, std::string* error = nullptr);

    // Whether the pattern matches anywhere in `subject`. A match that hits an engine
    // limit counts as no match.
    bool found_in(std::string_view subject) const;

  private:
    struct Code;
    explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
    std::shared_ptr<const Code> code_;
};

}  // namespace ostrel
