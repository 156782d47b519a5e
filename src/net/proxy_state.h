#pragma once
// The proxy in force for the process, read by every request on any thread. Start-up puts
// its choice in force (proxy::start); until then it is decided from the system on first
// use (tools, tests of the core).
#include <memory>

#include "net/proxy.h"

namespace ostrel::proxy {

void set_in_force(Choice choice);
std::shared_ptr<const Choice> in_force();

}  // namespace ostrel::proxy
