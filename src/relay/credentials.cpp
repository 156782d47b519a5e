/*
 * Holds the latest sign-in's credentials under a mutex and refuses values from any
 * earlier-numbered sign-in. or_stored fills each empty value from the stored "token", "device_id"
 * and "jwt" entries.
 */
#include "relay/credentials.h"

#include "storage/config.h"

namespace ostrel::feed {

Credentials SharedCredentials::get() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool SharedCredentials::set(Credentials values, std::uint64_t sign_in) {
    std::lock_guard lock(mutex_);
    // An equal number is accepted, so the same sign-in may set its values again.
    if (sign_in < sign_in_) return false;
    sign_in_ = sign_in;
    values_ = std::move(values);
    return true;
}

Credentials CredentialSource::or_stored() const {
    Credentials values = signed_in_->get();
    if (values.token.empty()) values.token = conf_->text("token");
    if (values.device_id.empty()) values.device_id = conf_->text("device_id");
    if (values.jwt.empty()) values.jwt = conf_->text("jwt");
    return values;
}

}  // namespace ostrel::feed
