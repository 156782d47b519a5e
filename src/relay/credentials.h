#pragma once
// The credentials of a run: the feed token, this installation's device id and the
// account JWT. Relay requests take them whole.
#include <cstdint>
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
// under one mutex. Sign-ins are numbered in the order they begin; the values of an older
// sign-in that finishes late never replace those of a newer one.
class SharedCredentials {
  public:
    Credentials get() const;
    // Takes the values unless a later sign-in has already set its own; says whether it did.
    bool set(Credentials values, std::uint64_t sign_in);

  private:
    mutable std::mutex mutex_;
    Credentials values_;
    std::uint64_t sign_in_ = 0;
};

}  // namespace ostrel::feed
