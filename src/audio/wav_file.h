#pragma once
// 16-bit PCM WAV files.
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::audio {

// Writes interleaved 16-bit samples as a RIFF/WAVE file; returns whether it succeeded.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels);

}  // namespace ostrel::audio
