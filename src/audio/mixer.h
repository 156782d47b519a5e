#pragma once
// The process's one audio output: SDL's audio subsystem and SDL2_mixer, opened when a
// sound or a reading starts and closed a few seconds after the last one ends, so that a
// silent client holds no audio device and none of SDL's audio threads. Every opening
// after the first asks for the format the first one obtained, so that sounds loaded once
// keep playing as they should. Alerts use the mixer's sound channels, speech its music
// stream.
#include <chrono>

namespace ostrel::audio {

// How long the output stays open once nothing holds it and nothing plays on it.
inline constexpr std::chrono::milliseconds MIXER_QUIET{3000};

// Holds the output open while it lives, opening it when it is closed. Once the last
// holder is gone and nothing plays, the output closes after the quiet period. Safe from
// any thread.
class MixerUse {
  public:
    MixerUse();
    ~MixerUse();
    MixerUse(const MixerUse&) = delete;
    MixerUse& operator=(const MixerUse&) = delete;

    // Whether the output is open (it failed to open otherwise).
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

// Whether the output is open now.
bool mixer_open();
// The quiet period of later closings (tests shorten it).
void set_mixer_quiet(std::chrono::milliseconds quiet);

}  // namespace ostrel::audio
