/*
 * Turns a text into voice segments. A headline of the form "EUA: <indicator> veio ..." gets its
 * indicator in the English voice; any other text is split into sentences, each read by the base
 * voice or, when the base is the Portuguese voice, by the English one if _looks_english says so.
 * The base voice is an index into VOICE_BY_LANG, stored atomically by set_language, unless the
 * caller names a voice. plan_segments merges neighbouring sentences of one voice, and
 * plan_stream_segments keeps them apart.
 */
#include "audio/speech_plan.h"

#include <algorithm>
#include <atomic>

#include "util/unicode.h"

namespace ostrel::audio {

namespace {

// Portuguese accented letters: a sentence holding one is never English.
constexpr std::array<std::string_view, 26> PT_DIAC{
    "ã", "õ", "á", "à", "â", "é", "ê", "í", "ó", "ô", "ú", "ü", "ç",
    "Ã", "Õ", "Á", "À", "Â", "É", "Ê", "Í", "Ó", "Ô", "Ú", "Ü", "Ç",
};

// Each occurrence of one of these words adds one to the English score.
constexpr std::array<std::string_view, 66> EN_STOP{
    "the",   "a",    "an",    "of",   "to",    "in",   "on",    "at",   "for",  "and",   "or",
    "with",  "from", "by",    "is",   "are",   "was",  "were",  "be",   "been", "will",  "would",
    "has",   "have", "had",   "not",  "as",    "that", "this",  "it",   "its",  "after", "before",
    "over",  "amid", "into",  "says", "said",  "rate", "rates", "cut",  "cuts", "hike",  "hikes",
    "holds", "hold", "rises", "rise", "falls", "fall", "up",    "down", "new",  "us",    "fed",
    "than",  "more", "less",  "vs",   "out",   "they", "their", "he",   "she",  "you",   "we",
};

// "não" and "após" can never be counted (words are runs of a to z) but belong to the
// list all the same; "the" is in both lists, so it never tips the balance.
constexpr std::array<std::string_view, 45> PT_STOP{
    "de",    "da",  "do",  "das", "dos",  "e",       "ou",      "em",    "no",    "na",      "nos",     "nas",
    "para",  "por", "com", "que", "não",  "sobe",    "cai",     "alta",  "queda", "após",    "ante",    "sobre",
    "ao",    "um",  "uma", "uns", "umas", "governo", "mercado", "dolar", "juros", "bilhoes", "milhoes", "mais",
    "menos", "ja",  "ele", "ela", "seu",  "sua",     "como",    "entre", "the",
};

// Endings that settle a tie in favour of English; a word no longer than the ending itself also
// matches.
constexpr std::array<std::string_view, 4> EN_ENDINGS{"ing", "tion", "ed", "ly"};

// Index into VOICE_BY_LANG; written by the UI thread, read whole.
std::atomic<size_t> g_voice{0};

template <size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::string base_of(std::string_view base_voice) {
    return base_voice.empty() ? active_voice() : std::string(base_voice);
}

bool is_sentence_end(char c) { return c == '.' || c == '!' || c == '?'; }

// Cuts at every run of white space that directly follows ".", "!" or "?"; the
// punctuation stays with the sentence before the cut.
std::vector<std::string_view> split_sentences(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A cut is considered only right after sentence punctuation. next_code_point moves `next`
        // past the code point it reads; when it does not move, the loop steps one byte, so it
        // never stalls.
        const bool after_end = pos > 0 && is_sentence_end(text[pos - 1]);
        size_t next = pos;
        if (!after_end || !unicode::is_space(unicode::next_code_point(text, next))) {
            pos = next == pos ? pos + 1 : next;
            continue;
        }
        // The whole run of white space is swallowed, so "A.  B" yields "A." and "B" with no empty
        // piece between them.
        size_t run_end = next;
        while (run_end < text.size()) {
            size_t probe = run_end;
            if (!unicode::is_space(unicode::next_code_point(text, probe))) break;
            run_end = probe;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos = run_end;
    }
    // The tail after the last cut is always added, so an empty text gives one empty piece.
    out.push_back(text.substr(start));
    return out;
}

// The plan for "EUA: <indicator> veio ...", or nothing when the text does not have
// that form or the indicator is empty.
std::vector<SpeechSegment> us_indicator_plan(std::string_view text, const std::string& base) {
    if (text.substr(0, US_PREFIX.size()) != US_PREFIX || text.find(US_MARKER) == std::string_view::npos) {
        return {};
    }
    std::string_view rest = text.substr(US_PREFIX.size());
    size_t marker = rest.find(US_MARKER);
    std::string_view indicator = unicode::trim(rest.substr(0, marker));
    if (indicator.empty()) return {};
    // Example: "EUA: CPI veio acima" gives "EUA:" in the base voice, "CPI" in the English voice,
    // then "veio acima" in the base voice.
    std::vector<SpeechSegment> plan{{std::string(US_PREFIX), base},
                                    {std::string(indicator), std::string(TTS_VOICE_EN)}};
    std::string_view remainder = unicode::trim(rest.substr(marker));
    if (!remainder.empty()) plan.push_back({std::string(remainder), base});
    return plan;
}

std::vector<SpeechSegment> sentence_plan(std::string_view text, const std::string& base, bool merge) {
    // Detection runs only under the Portuguese voice; with the English or Spanish base every
    // sentence keeps that voice.
    const bool detect = base == TTS_VOICE;
    std::vector<SpeechSegment> plan;
    for (std::string_view sentence : split_sentences(unicode::trim(text))) {
        sentence = unicode::trim(sentence);
        if (sentence.empty()) continue;
        std::string voice = detect && _looks_english(sentence) ? std::string(TTS_VOICE_EN) : base;
        // Neighbouring sentences of one voice are joined with a single space; a change of voice
        // starts a new segment.
        if (merge && !plan.empty() && plan.back().voice == voice) {
            plan.back().text += ' ';
            plan.back().text += sentence;
        } else {
            plan.push_back({std::string(sentence), std::move(voice)});
        }
    }
    // A text holding only white space still yields one segment with the untrimmed text, so callers
    // always get a plan.
    if (plan.empty()) plan.push_back({std::string(text), base});
    return plan;
}

}  // namespace

void set_language(std::string_view lang) {
    size_t index = 0;
    for (size_t i = 0; i < VOICE_BY_LANG.size(); ++i) {
        // There is no break, so the last matching entry wins; an unknown code leaves index 0, the
        // Portuguese voice.
        if (VOICE_BY_LANG[i].first == lang) index = i;
    }
    g_voice.store(index);
}

std::string active_voice() { return std::string(VOICE_BY_LANG[g_voice.load()].second); }

std::vector<SpeechSegment> plan_segments(std::string_view text, std::string_view base_voice) {
    const std::string base = base_of(base_voice);
    auto plan = us_indicator_plan(text, base);
    if (!plan.empty()) return plan;
    return sentence_plan(text, base, /*merge=*/true);
}

std::vector<SpeechSegment> plan_stream_segments(std::string_view text, std::string_view base_voice) {
    const std::string base = base_of(base_voice);
    if (text.substr(0, US_PREFIX.size()) == US_PREFIX && text.find(US_MARKER) != std::string_view::npos) {
        return plan_segments(text, base);
    }
    return sentence_plan(text, base, /*merge=*/false);
}

bool _looks_english(std::string_view sentence) {
    for (auto letter : PT_DIAC) {
        if (sentence.find(letter) != std::string_view::npos) return false;
    }
    // Words are runs of a to z in the lowered text, so digits, punctuation and non-ASCII bytes
    // separate words.
    const std::string lowered = unicode::to_lower(sentence);
    int english = 0;
    int portuguese = 0;
    bool english_ending = false;
    bool any_word = false;
    size_t i = 0;
    while (i < lowered.size()) {
        if (lowered[i] < 'a' || lowered[i] > 'z') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < lowered.size() && lowered[i] >= 'a' && lowered[i] <= 'z') ++i;
        std::string_view word(lowered.data() + start, i - start);
        any_word = true;
        english += in_list(EN_STOP, word) ? 1 : 0;
        portuguese += in_list(PT_STOP, word) ? 1 : 0;
        for (auto ending : EN_ENDINGS) {
            if (word.size() >= ending.size() && word.substr(word.size() - ending.size()) == ending) {
                english_ending = true;
            }
        }
    }
    if (!any_word) return false;
    // Example: "Fed cuts rates" scores 3 to 0 and is English; "the rise" scores 2 to 1, because
    // "the" counts in both lists.
    if (english != portuguese) return english > portuguese;
    // On a tie, 0 to 0 included, an ending decides: "Markets falling" has no listed word, but
    // "falling" ends in "ing".
    return english_ending;
}

}  // namespace ostrel::audio
