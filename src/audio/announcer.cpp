/*
 * Wraps the audio module's announce with the application's hooks. financial and switches feed the
 * decision, and failed runs when the step returns false or anything inside it throws, including
 * the hooks.
 */
#include "audio/announcer.h"

#include <cstdio>
#include <exception>

#include "audio/audio.h"
#include "storage/applog.h"

namespace ostrel::audio {

void Announcer::announce(const feed::NewsItem& item, const std::string& headline) const {
    bool done = false;
    try {
        done = audio::announce(item, headline, hooks_.financial(item), hooks_.switches());
    } catch (...) {
        std::fprintf(stderr, "%s\n", applog::describe(std::current_exception()).c_str());
    }
    // Exceptions from the failed hook are swallowed, so announce never throws.
    if (done) return;
    try {
        hooks_.failed();
    } catch (...) {}
}

bool Announcer::alerts(const feed::NewsItem& item) const {
    // live is passed as true so only the rule decides, not how the item was drawn.
    return decide_alert(item, true, hooks_.financial(item)).sound.has_value();
}

}  // namespace ostrel::audio
