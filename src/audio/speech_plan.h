#pragma once
// Speech planning: a text becomes an ordered list of segments, each read by one
// neural voice. Under Portuguese, sentences that read as English get the English
// voice; "EUA: <indicator> veio ..." headlines have the indicator read in English.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::audio {

struct SpeechSegment {
    std::string text;
    std::string voice;
    bool operator==(const SpeechSegment&) const = default;
};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> VOICE_BY_LANG{{
    {"pt", "pt-BR-ThalitaNeural"},
    {"en", "en-US-JennyNeural"},
    {"es", "es-MX-DaliaNeural"},
}};
inline constexpr std::string_view TTS_VOICE = "pt-BR-ThalitaNeural";
inline constexpr std::string_view TTS_VOICE_EN = "en-US-JennyNeural";
inline constexpr std::string_view TTS_RATE = "+40%";

inline constexpr std::string_view US_PREFIX = "EUA:";
inline constexpr std::string_view US_MARKER = " veio ";

// Makes the voice of `lang` the base voice; codes other than "pt", "en" and "es"
// count as "pt". Called on the UI thread.
void set_language(std::string_view lang);
// The current base voice (the Portuguese voice until set_language says otherwise).
std::string active_voice();

// Reading plan with adjacent sentences of the same voice merged into one segment.
// An empty `base_voice` means the current base voice.
std::vector<SpeechSegment> plan_segments(std::string_view text, std::string_view base_voice = {});
// The same with every sentence a segment of its own, so the first one is short.
std::vector<SpeechSegment> plan_stream_segments(std::string_view text, std::string_view base_voice = {});

// Whether a sentence reads as English: no Portuguese accented letter, and more
// English than Portuguese function words (on a tie, an English word ending).
bool _looks_english(std::string_view sentence);

}  // namespace ostrel::audio
