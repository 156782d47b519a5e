#include "relay/credentials.h"

namespace ostrel::feed {

Credentials SharedCredentials::get() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool SharedCredentials::set(Credentials values, std::uint64_t sign_in) {
    std::lock_guard lock(mutex_);
    if (sign_in < sign_in_) return false;
    sign_in_ = sign_in;
    values_ = std::move(values);
    return true;
}

}  // namespace ostrel::feed
