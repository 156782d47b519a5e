#pragma once
// The credentials of a run: the feed token, this installation's device id and the
// account JWT. Relay requests take them whole.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel::config {
class Store;
}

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

// Which credentials a request sends: those of the latest sign-in, or, for the calls that
// may go out before sign-in ends, each value the sign-in has not set taken from the
// stored configuration.
class CredentialSource {
  public:
    CredentialSource(std::shared_ptr<const SharedCredentials> signed_in, std::shared_ptr<const config::Store> conf)
        : signed_in_(std::move(signed_in)), conf_(std::move(conf)) {}

    Credentials signed_in() const { return signed_in_->get(); }
    Credentials or_stored() const;

  private:
    std::shared_ptr<const SharedCredentials> signed_in_;
    std::shared_ptr<const config::Store> conf_;
};

}  // namespace ostrel::feed
