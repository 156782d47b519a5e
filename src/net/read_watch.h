#pragma once
// The read limit of one transfer: the time since the last byte of the reply (or since
// the connection was made), checked from libcurl's progress callback, which runs at
// least about once a second while the transfer is quiet. libcurl's own low-speed check
// averages over a window instead, and drops a stream whose keep-alives are a few bytes.
// The same callback ends the transfer when the request's stop flag is set.
#include <atomic>
#include <chrono>

#include <curl/curl.h>

namespace ostrel::http {

struct ReadWatch {
    using Clock = std::chrono::steady_clock;

    const std::atomic<bool>* stop = nullptr;
    Clock::duration limit{};
    Clock::time_point last_byte = Clock::now();
    bool silent = false;  // the limit passed

    // Called for every byte of the reply, headers included.
    void touch() { last_byte = Clock::now(); }
    long limit_s() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    }
    // Watches `handle`'s transfer; a header callback set later must touch() itself.
    void watch(CURL* handle);
};

}  // namespace ostrel::http
