/*
 * Checks how a text is split into speech segments and which voice each segment gets. set_language
 * chooses the base voice that active_voice reports. plan_segments and plan_stream_segments take a
 * text and an optional base voice and return (text, voice) pairs: the first merges neighbouring
 * sentences that share a voice, and the second keeps one segment per sentence. _looks_english
 * decides whether a sentence switches to the English voice, which only happens when the base voice
 * is the Portuguese one. The active voice is shared state, so every test that changes it puts
 * Portuguese back.
 */
#include "audio/speech_plan.h"

#include <gtest/gtest.h>

namespace ostrel::audio {
namespace {

using Plan = std::vector<SpeechSegment>;

// These come from the TTS_VOICE and TTS_VOICE_EN macros, so expectations follow whatever voices
// the build configured rather than fixed names.
const std::string PT{TTS_VOICE};
const std::string EN{TTS_VOICE_EN};
// The Spanish voice is spelled out, so it must equal the name set_language("es") selects.
const std::string ES = "es-MX-DaliaNeural";

// Sets the language for one test and restores "pt" in the destructor, however the body ends,
// because later tests expect the Portuguese voice as the starting point.
struct VoiceGuard {
    explicit VoiceGuard(std::string_view lang) { set_language(lang); }
    ~VoiceGuard() { set_language("pt"); }
};

// Only lowercase "en" and "es" select their own voice; an unknown code, an uppercase code and an
// empty code all fall back to the Portuguese voice.
TEST(SetLanguageTest, PicksTheBaseVoice) {
    EXPECT_EQ(active_voice(), PT);
    for (const auto& [lang, voice] :
         {std::pair<std::string, std::string>{"en", EN}, {"es", ES}, {"pt", PT}, {"fr", PT}, {"EN", PT}, {"", PT}}) {
        // Switching to "en" first shows that each case replaces a non-default voice, for example
        // "fr" after "en" still yields the Portuguese voice.
        set_language("en");
        set_language(lang);
        EXPECT_EQ(active_voice(), voice) << lang;
    }
}

// One input with the plan each planner must produce; an empty base stands for the active voice.
struct PlanCase {
    std::string name;
    std::string text;
    std::string base;
    Plan merged;
    Plan streamed;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// Both planners get the same input, so each case pins where merging and per-sentence splitting
// differ.
TEST_P(PlanTest, BothPlanners) {
    const auto& c = GetParam();
    EXPECT_EQ(plan_segments(c.text, c.base), c.merged);
    EXPECT_EQ(plan_stream_segments(c.text, c.base), c.streamed);
}

// Sentences end at '.', '!' or '?' before whitespace, so "10.5%" stays whole. Merged plans
// collapse any run of whitespace, including no-break and em spaces, to one space and trim the
// ends. Empty or whitespace-only text comes back unchanged as one segment. After "EUA:", the
// single word before "veio" becomes its own segment in the English voice, but only when such a
// word exists and "veio" follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlanTest,
    ::testing::Values(PlanCase{"mixed_sentences",
                               "Petrobras sobe 3%. Fed holds rates steady. Dólar cai.",
                               "",
                               {{"Petrobras sobe 3%.", PT}, {"Fed holds rates steady.", EN}, {"Dólar cai.", PT}},
                               {{"Petrobras sobe 3%.", PT}, {"Fed holds rates steady.", EN}, {"Dólar cai.", PT}}},
                      PlanCase{"two_english",
                               "Fed holds rates. Apple is launching a phone!",
                               PT,
                               {{"Fed holds rates. Apple is launching a phone!", EN}},
                               {{"Fed holds rates.", EN}, {"Apple is launching a phone!", EN}}},
                      PlanCase{"english_base",
                               "Dólar cai. Fed holds rates?  Bolsa sobe.",
                               EN,
                               {{"Dólar cai. Fed holds rates? Bolsa sobe.", EN}},
                               {{"Dólar cai.", EN}, {"Fed holds rates?", EN}, {"Bolsa sobe.", EN}}},
                      PlanCase{"spanish_base",
                               "Fed holds rates. Dólar cai.",
                               ES,
                               {{"Fed holds rates. Dólar cai.", ES}},
                               {{"Fed holds rates.", ES}, {"Dólar cai.", ES}}},
                      PlanCase{"decimal_point",
                               "Selic de 10.5% mantida.",
                               "",
                               {{"Selic de 10.5% mantida.", PT}},
                               {{"Selic de 10.5% mantida.", PT}}},
                      PlanCase{"unicode_spaces",
                               "  Bolsa sobe.\u00a0\u2003Dólar cai!\n\tJuros?  ",
                               "",
                               {{"Bolsa sobe. Dólar cai! Juros?", PT}},
                               {{"Bolsa sobe.", PT}, {"Dólar cai!", PT}, {"Juros?", PT}}},
                      PlanCase{"us_indicator",
                               "EUA: Payroll veio acima do esperado. Dólar sobe.",
                               "",
                               {{"EUA:", PT}, {"Payroll", EN}, {"veio acima do esperado. Dólar sobe.", PT}},
                               {{"EUA:", PT}, {"Payroll", EN}, {"veio acima do esperado. Dólar sobe.", PT}}},
                      PlanCase{"us_indicator_english_base",
                               "EUA: CPI veio ",
                               EN,
                               {{"EUA:", EN}, {"CPI", EN}, {"veio", EN}},
                               {{"EUA:", EN}, {"CPI", EN}, {"veio", EN}}},
                      PlanCase{"us_indicator_empty",
                               "EUA: veio forte. Fed holds rates.",
                               "",
                               {{"EUA: veio forte.", PT}, {"Fed holds rates.", EN}},
                               {{"EUA: veio forte.", PT}, {"Fed holds rates.", EN}}},
                      PlanCase{"us_prefix_without_marker",
                               "EUA: Payroll forte.",
                               "",
                               {{"EUA: Payroll forte.", PT}},
                               {{"EUA: Payroll forte.", PT}}},
                      PlanCase{"empty", "", "", {{"", PT}}, {{"", PT}}},
                      PlanCase{"only_space", " \u2003\n", EN, {{" \u2003\n", EN}}, {{" \u2003\n", EN}}}),
    [](const auto& info) { return info.param.name; });

// An empty base reads the active voice at call time, Spanish here, so no English switch happens.
// An explicit Portuguese base still sends the English sentence to the English voice.
TEST(PlanTest, EmptyBaseMeansTheCurrentVoice) {
    VoiceGuard es("es");
    EXPECT_EQ(plan_segments("Fed holds rates."), (Plan{{"Fed holds rates.", ES}}));
    EXPECT_EQ(plan_segments("Fed holds rates.", PT), (Plan{{"Fed holds rates.", EN}}));
}

struct EnglishCase {
    std::string sentence;
    bool english;
};

class LooksEnglishTest : public ::testing::TestWithParam<EnglishCase> {};

TEST_P(LooksEnglishTest, Decides) {
    // The sentence is streamed into the message so a failure names its case.
    EXPECT_EQ(_looks_english(GetParam().sentence), GetParam().english) << GetParam().sentence;
}

// Capitalised names alone are not English, and neither is a leading article with a loan word.
// Letter case is ignored, and text without letters is false. Mixed sentences are decided by their
// words on each side, as the two mixed cases with opposite verdicts show.
INSTANTIATE_TEST_SUITE_P(
    Sentences, LooksEnglishTest,
    ::testing::Values(EnglishCase{"Fed holds rates steady.", true}, EnglishCase{"Apple is launching", true},
                      EnglishCase{"Petrobras sobe forte", false}, EnglishCase{"Tesla Nvidia Apple", false},
                      EnglishCase{"The Payroll", false}, EnglishCase{"The trading", true},
                      EnglishCase{"The nation", true}, EnglishCase{"The boom ended", true},
                      EnglishCase{"The market quickly", true}, EnglishCase{"The deal is done", true},
                      EnglishCase{"the mercado de ações", false}, EnglishCase{"Fed cuts rates após decisão", false},
                      EnglishCase{"FED HOLDS RATES", true}, EnglishCase{"1234 %%", false}, EnglishCase{"", false},
                      EnglishCase{"rates of the fed for juros do mercado", true}, EnglishCase{"rate e juros", false},
                      EnglishCase{"Ünited Fed", false},
                      // Non-ASCII letters split words: "naïve" is "na" and "ve".
                      EnglishCase{"naïve", false}));

}  // namespace
}  // namespace ostrel::audio
