// Filter sentences and items from arbitrary bytes: parsing and matching must never
// crash, and the cached path must agree with a fresh parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "selection/filters.h"

using ostrel::Json;

namespace {

// Cuts the input at the first NUL-NUL pair: sentence before, item text after.
std::pair<std::string_view, std::string_view> split(std::string_view data) {
    // The pair is searched as two bytes, since a plain literal would stop at the first NUL. Input
    // with no such pair is used whole as both sentence and text. For "a\0\0b" the sentence is "a"
    // and the text is "b", and both NULs are dropped.
    size_t cut = data.find(std::string_view("\0\0", 2));
    if (cut == std::string_view::npos) return {data, data};
    return {data.substr(0, cut), data.substr(cut + 2)};
}

// Reference matcher: the item's haystack is built once, and the item matches if any group has
// every positive term found and no negative term found. An empty group list gives false.
bool fresh_match(const std::vector<ostrel::filters::FilterGroup>& groups, const Json& item) {
    const std::string hay = ostrel::filters::_haystack(item);
    for (const auto& group : groups) {
        bool ok = true;
        for (const auto& term : group.pos) ok = ok && term.matches(hay);
        for (const auto& term : group.neg) ok = ok && !term.matches(hay);
        if (ok) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    auto [sentence_view, text] = split(data);
    const std::string sentence(sentence_view);
    Json item = Json::object();
    // The text is halved between the two fields. For 9 bytes, "manchete" gets the first 4 and
    // "resumo" the last 5. "tags" holds up to the first 8 bytes plus a number, so a tag that is
    // not a string is exercised too.
    item["manchete"] = std::string(text.substr(0, text.size() / 2));
    item["resumo"] = std::string(text.substr(text.size() / 2));
    item["tags"] = Json::array({std::string(text.substr(0, 8)), 5});

    const auto groups = ostrel::filters::parse(sentence);
    const bool matched = ostrel::filters::matches_sentence(item, sentence);
    // The cached sentence path must agree with a fresh parse plus the reference matcher. A
    // sentence that parses to no groups must never match.
    if (matched != fresh_match(groups, item)) std::abort();
    if (groups.empty() && matched) std::abort();

    Json rules = Json::array({Json{{"name", "f"}, {"sentence", sentence}, {"active", true}}});
    // A single active rule holding the same sentence must give the same answer through the
    // rule-list path.
    if (ostrel::filters::matches(item, rules) != matched) std::abort();
    (void)ostrel::filters::sanitize(rules);
    // Up to 16 bytes from each side are tried as a lone term. A word that from_term refuses is
    // skipped.
    for (const auto& word : {sentence_view.substr(0, 16), text.substr(0, 16)}) {
        if (auto m = ostrel::filters::TermMatcher::from_term(word)) (void)m->matches(text);
    }
    return 0;
}
