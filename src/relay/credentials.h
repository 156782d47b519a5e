#pragma once
// The credentials of a run: the feed token, this installation's device id and the
// account JWT. Relay requests take them whole.
#include <mutex>
#include <string>

namespace ostrel::feed {

struct Credentials {
    std::string token;
    std::string device_id;
    std::string jwt;
    bool operator==(const Credentials&) const = default;
};

// The credentials signed in with, written by the claim worker and read on the UI thread,
// under one mutex.
class SharedCredentials {
  public:
    Credentials get() const;
    void set(Credentials values);

  private:
    mutable std::mutex mutex_;
    Credentials values_;
};

}  // namespace ostrel::feed
