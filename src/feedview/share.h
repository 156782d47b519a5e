#pragma once
// Sharing an article: its public address at the relay goes to the clipboard, and the
// relay hears of the share on a worker of its own (nothing comes back from it).
#include <string>

#include "relay/credentials.h"

namespace ostrel::feedview {

enum class ShareOutcome {
    NOTHING,     // no relay address or no hash: nothing copied, nothing reported
    COPIED,      // the clipboard holds the address; the share is being reported
    NOT_COPIED,  // the clipboard refused the address; the share is reported all the same
};

// Copies the share address of the article `hash` at `relay_host` and reports the share
// ("share" telemetry with the hash) with `creds`. UI thread only (the clipboard).
ShareOutcome share_article(const std::string& relay_host, const std::string& hash, const feed::Credentials& creds);

}  // namespace ostrel::feedview
