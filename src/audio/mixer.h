#pragma once
// The process's one audio output: SDL's audio subsystem and SDL2_mixer, opened once
// with the library's default output settings and never closed before the process
// ends. Alerts use the mixer's sound channels, speech its music stream.

namespace ostrel::audio {

// Opens the output on first call; later calls return the first outcome. Safe from
// any thread. Returns whether the mixer is open.
bool open_mixer();

}  // namespace ostrel::audio
