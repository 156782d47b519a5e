#include "relay/credentials.h"

namespace ostrel::feed {

Credentials SharedCredentials::get() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void SharedCredentials::set(Credentials values) {
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

}  // namespace ostrel::feed
