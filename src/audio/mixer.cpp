#include "audio/mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "storage/daemon.h"

namespace ostrel::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CHUNK_FRAMES = 2048;

struct Format {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
};

// The output's state, shared by the holders and the thread that closes it. It lives
// until the process ends (never destroyed), like that thread.
struct Output {
    std::mutex mutex;
    std::condition_variable changed;
    int holders = 0;
    bool open = false;
    Clock::time_point quiet_since;  // when the last holder went, or the output was last heard
    std::chrono::milliseconds quiet = MIXER_QUIET;
    std::optional<Format> format;  // what the first opening obtained
    bool closer_started = false;
};

Output& output() {
    static auto* out = new Output;
    return *out;
}

bool open_device(Output& out) {
    // SDL would turn SIGINT and SIGTERM into events nobody reads: the client ends on them
    // itself, through its UI loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    static std::once_flag decoders;
    std::call_once(decoders, [] { Mix_Init(MIX_INIT_MP3); });
    const bool opened =
        out.format ? Mix_OpenAudioDevice(out.format->rate, out.format->format, out.format->channels, CHUNK_FRAMES,
                                         nullptr, 0) == 0
                   : Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, CHUNK_FRAMES) == 0;
    if (!opened) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (!out.format) {
        Format got;
        Mix_QuerySpec(&got.rate, &got.format, &got.channels);
        out.format = got;
    }
    return true;
}

void close_device() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Closes the output once it has been free and silent for the quiet period. It sleeps
// on the condition while the output is closed or held.
void close_when_quiet(Output& out) {
    std::unique_lock lock(out.mutex);
    for (;;) {
        if (!out.open || out.holders > 0) {
            out.changed.wait(lock);
            continue;
        }
        const auto due = out.quiet_since + out.quiet;
        if (Clock::now() < due) {
            out.changed.wait_until(lock, due);
            continue;
        }
        if (Mix_Playing(-1) != 0 || Mix_PlayingMusic() != 0) {
            out.quiet_since = Clock::now();
            continue;
        }
        close_device();
        out.open = false;
    }
}

}  // namespace

MixerUse::MixerUse() {
    Output& out = output();
    std::lock_guard lock(out.mutex);
    if (!out.open) out.open = open_device(out);
    open_ = out.open;
    if (!open_) return;
    ++out.holders;
    if (!out.closer_started) {
        out.closer_started = true;
        spawn_daemon("audio-close", [&out] { close_when_quiet(out); });
    }
}

MixerUse::~MixerUse() {
    if (!open_) return;
    Output& out = output();
    {
        std::lock_guard lock(out.mutex);
        if (--out.holders == 0) out.quiet_since = Clock::now();
    }
    out.changed.notify_all();
}

bool mixer_open() {
    Output& out = output();
    std::lock_guard lock(out.mutex);
    return out.open;
}

void set_mixer_quiet(std::chrono::milliseconds quiet) {
    Output& out = output();
    {
        std::lock_guard lock(out.mutex);
        out.quiet = quiet;
    }
    out.changed.notify_all();
}

}  // namespace ostrel::audio
