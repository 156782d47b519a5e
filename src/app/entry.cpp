/*
 * Catches anything the entry's body throws, logs it as the translated fatal error and returns
 * status 1.
 */
#include "app/entry.h"

#include "i18n/i18n.h"
#include "storage/applog.h"

namespace ostrel {

int run_entry(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        applog::log_exception("ostrel.client", spdlog::level::err, i18n::t("fatal.error"), std::current_exception());
        return 1;
    }
}

}  // namespace ostrel
