/*
 * Writes 16-bit PCM samples as a WAV file with a 44-byte header, building the whole file in memory
 * before writing it.
 */
#include "audio/wav_file.h"

#include <fstream>

#include "platform/platform.h"

namespace ostrel::audio {

namespace {

void put_le(std::string& out, std::uint32_t value, int bytes) {
    // Appends the low `bytes` bytes, least significant first: 0x1234 with 2 appends 0x34, then
    // 0x12.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(int16_t));
    const auto frame_bytes = static_cast<std::uint32_t>(channels * 2);
    std::string wav = "RIFF";
    // The RIFF size counts everything after its own field: 36 header bytes plus the data.
    put_le(wav, 36 + data_bytes, 4);
    wav += "WAVEfmt ";
    put_le(wav, 16, 4);
    put_le(wav, 1, 2);  // PCM
    put_le(wav, static_cast<std::uint32_t>(channels), 2);
    put_le(wav, static_cast<std::uint32_t>(rate), 4);
    // The byte rate is the sample rate times the frame size: 22050 Hz mono gives 22050 × 2 =
    // 44100.
    put_le(wav, static_cast<std::uint32_t>(rate) * frame_bytes, 4);
    put_le(wav, frame_bytes, 2);
    put_le(wav, 16, 2);
    wav += "data";
    put_le(wav, data_bytes, 4);
    for (int16_t sample : samples) put_le(wav, static_cast<std::uint16_t>(sample), 2);

    std::ofstream out(platform::fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace ostrel::audio
