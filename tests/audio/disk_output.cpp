/*
 * Records what the mixer plays through SDL's disk audio driver. The constructor points SDL at a
 * per-process temporary file through environment variables, opens the mixer and keeps it open,
 * checks for 16-bit stereo, and removes the file at exit. frames, left and wait_past read that
 * file while it grows, 4 bytes per frame, keeping only left-channel samples. quiet_start halts all
 * playback and waits out buffers already in flight, so reads from the frame it returns hold only
 * later sound. first_sound and level_runs then scan those left-channel samples.
 */
#include "disk_output.h"

#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/mixer.h"
#include "support/test_support.h"

namespace ostrel::testing {

namespace {

// Two 2-byte channels; every frame count and offset is a byte count divided or multiplied by this.
constexpr std::size_t FRAME_BYTES = 4;  // 16-bit stereo
// quiet_start waits two of these past the halt so that audio mixed before the halt has been
// written before it returns.
constexpr int BUFFER_FRAMES = 2048;

}  // namespace

DiskOutput& DiskOutput::get() {
    static DiskOutput output;
    return output;
}

DiskOutput::DiskOutput() {
    path_ =
        (std::filesystem::temp_directory_path() / ("ostrel-disk-audio-" + std::to_string(getpid()) + ".raw")).string();
    // Both variables must be set before hold_ opens the mixer, since SDL picks its driver and
    // output file when audio starts.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    hold_.emplace();
    if (!hold_->open()) throw std::runtime_error("the mixer does not open on the disk driver");
    Uint16 format = 0;
    int channels = 0;
    // rate_ comes from the opened mixer's spec, so frames_of_ms converts at the rate actually in
    // use.
    Mix_QuerySpec(&rate_, &format, &channels);
    if (format != AUDIO_S16LSB || channels != 2) throw std::runtime_error("unexpected mixer format");
    // atexit takes only a captureless function, so the path is copied to a static the lambda can
    // name without `this`.
    static const std::string path = path_;
    std::atexit([] { std::filesystem::remove(path); });
}

std::size_t DiskOutput::frames() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    // A file not yet created counts as zero frames; a partly written frame is dropped, e.g. 10
    // bytes give 2 frames.
    return ec ? 0 : static_cast<std::size_t>(size) / FRAME_BYTES;
}

std::vector<int16_t> DiskOutput::left(std::size_t from, std::size_t to) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * FRAME_BYTES));
    std::vector<int16_t> frames((to - from) * 2);
    in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    // Shrinks to what was actually read, e.g. asking for frames [0, 100) with 60 written leaves
    // 120 samples.
    frames.resize(static_cast<std::size_t>(in.gcount()) / 2);
    std::vector<int16_t> left;
    // Stereo samples are interleaved left, right, so even indices are the left channel; `i + 1`
    // skips a trailing half frame.
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) left.push_back(frames[i]);
    return left;
}

bool DiskOutput::wait_past(std::size_t from, std::size_t count) const {
    return wait_until([&] { return frames() >= from + count; }, std::chrono::seconds(60));
}

std::size_t DiskOutput::quiet_start() const {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    // A buffer mixed before the halt may still be on its way to the file.
    const std::size_t now = frames();
    wait_past(now, 2 * BUFFER_FRAMES);
    return frames();
}

std::optional<std::size_t> first_sound(const std::vector<int16_t>& left, std::size_t from) {
    for (std::size_t i = from; i < left.size(); ++i) {
        if (left[i] != 0) return i;
    }
    return std::nullopt;
}

// Zero runs and runs shorter than min_frames are skipped, yet do not split a merge: levels 1000
// for 5000 frames, 0 for 10, then 1000 for 5000, with min_frames 4800, give one run starting at 0
// of length 10010.
std::vector<LevelRun> level_runs(const std::vector<int16_t>& left, std::size_t min_frames) {
    std::vector<LevelRun> runs;
    std::size_t i = 0;
    while (i < left.size()) {
        std::size_t end = i;
        while (end < left.size() && left[end] == left[i]) ++end;
        if (left[i] != 0 && end - i >= min_frames) {
            if (!runs.empty() && runs.back().level == left[i]) {
                runs.back().length = end - runs.back().start;
            } else {
                runs.push_back({left[i], i, end - i});
            }
        }
        i = end;
    }
    return runs;
}

}  // namespace ostrel::testing
