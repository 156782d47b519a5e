/*
 * Hooks a ReadWatch into one libcurl handle. The connect and header callbacks reset its clock, and
 * the progress callback aborts the transfer when the stop flag is set or the silence has lasted
 * longer than the limit.
 */
#include "net/read_watch.h"

namespace ostrel::http {

namespace {

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* watch = static_cast<ReadWatch*>(user);
    if (watch->stop != nullptr && watch->stop->load()) return 1;
    // With a 30 s limit, a last byte 31 s ago sets silent and returns 1, which aborts the
    // transfer; exactly 30 s still passes.
    if (ReadWatch::Clock::now() - watch->last_byte <= watch->limit) return 0;
    watch->silent = true;
    return 1;
}

// A connection made (or reused) for the request: its wait for the reply starts now.
int on_connected(void* user, char*, char*, int, int) {
    static_cast<ReadWatch*>(user)->touch();
    return CURL_PREREQFUNC_OK;
}

size_t touch_on_header(char*, size_t size, size_t count, void* user) {
    static_cast<ReadWatch*>(user)->touch();
    // Returning the full size keeps the transfer going; any other count makes libcurl fail it.
    return size * count;
}

}  // namespace

void ReadWatch::watch(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &touch_on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

}  // namespace ostrel::http
