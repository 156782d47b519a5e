#pragma once
// What the mixer really played, read back from SDL's disk audio driver: the driver
// writes the mixed samples to a file in real time. The first use points SDL at that
// file and opens the mixer, and holds it open until the process ends: the file is one
// continuous recording.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/mixer.h"

namespace ostrel::testing {

class DiskOutput {
  public:
    // The process's output (opens the mixer on the disk driver on first use).
    static DiskOutput& get();

    int rate() const { return rate_; }
    std::size_t frames_of_ms(int ms) const { return static_cast<std::size_t>(rate_) * ms / 1000; }

    // Frames written so far.
    std::size_t frames() const;
    // Left-channel samples of frames [from, to) (fewer when not written yet).
    std::vector<int16_t> left(std::size_t from, std::size_t to) const;
    // Waits until `count` frames past `from` are written; false when that never came.
    bool wait_past(std::size_t from, std::size_t count) const;
    // Halts every sound and the music, and returns a frame from which on the output
    // holds only what is played after this call.
    std::size_t quiet_start() const;

  private:
    DiskOutput();
    std::string path_;
    std::optional<audio::MixerUse> hold_;  // taken once SDL points at the file
    int rate_ = 0;
};

// The first frame at or after `from` whose left sample is not silent.
std::optional<std::size_t> first_sound(const std::vector<int16_t>& left, std::size_t from = 0);

// Runs of one constant non-zero level lasting at least `min_frames`, in order, with
// neighbouring runs of the same level merged: the sequence of levels heard.
struct LevelRun {
    int16_t level;
    std::size_t start;
    std::size_t length;
};
std::vector<LevelRun> level_runs(const std::vector<int16_t>& left, std::size_t min_frames);

}  // namespace ostrel::testing
