#pragma once
// Ends the process at once with `status`, after flushing the logs. Detached workers
// still running never meet destroyed globals, because no destructor runs.
namespace ostrel {

[[noreturn]] void end_process(int status);

}  // namespace ostrel
