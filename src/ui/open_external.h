#pragma once
// Handing outside addresses (asset pages, item links) to the default web browser. Only
// http and https addresses with a host are ever opened: relay text chooses the address,
// and nothing it sends may start a local program or open a file.
#include <QUrl>
#include <functional>
#include <string>

namespace ostrel {

// The address as it would be opened, or an empty QUrl when it is not an http or https
// address with a host.
QUrl openable_url(const std::string& address);

// Opens the address in the default web browser when it is openable. Returns whether it
// was handed over; a refused address or one the system could not open leaves a warning
// in the diagnostic log. UI thread.
bool open_external(const std::string& address);

// Replaces the hand-over to the browser (tests watch what would be opened); an empty hook
// restores QDesktopServices. The hook only ever sees openable addresses. UI thread.
using OpenHook = std::function<bool(const QUrl&)>;
void set_open_hook(OpenHook hook);

}  // namespace ostrel
