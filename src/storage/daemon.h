#pragma once
// Daemon workers: detached threads that never delay the end of the process. Every
// worker runs inside one wrapper that logs an escaping error on the root logger as
// "Exceção não tratada na thread <name>" and lets the rest of the client go on.
#include <functional>
#include <string>

namespace ostrel {

// Called on the new thread. Copies what it needs before it starts: the caller's
// objects may be gone by the time it runs.
void spawn_daemon(std::string name, std::function<void()> work);

// The wrapper itself, run on the calling thread (tests use it directly).
void run_guarded(const std::string& name, const std::function<void()>& work);

}  // namespace ostrel
