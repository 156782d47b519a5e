#include "audio/mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

namespace ostrel::audio {

namespace {

constexpr int CHUNK_FRAMES = 2048;

bool open_once() {
    // SDL would turn SIGINT and SIGTERM into events nobody reads: the client ends on them
    // itself, through its UI loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, CHUNK_FRAMES) == 0;
}

}  // namespace

bool open_mixer() {
    static std::once_flag once;
    static bool open = false;
    std::call_once(once, [] { open = open_once(); });
    return open;
}

}  // namespace ostrel::audio
