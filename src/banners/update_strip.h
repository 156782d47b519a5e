#pragma once
// The version announcement: a purple strip saying that a newer client is published,
// with a Download button for its page and a ✕ that dismisses that version for good.
// Built once, hidden; once shown, only the ✕ hides it. UI thread only.
#include <string>

#include "banners/market_strips.h"
#include "banners/strip_row.h"
#include "util/json.h"

class QPushButton;

namespace ostrel::banners {

class UpdateStrip : public StripRow {
public:
    // `dismissed_version`: the version dismissed before, from the configuration.
    // `running`: the client's own version.
    UpdateStrip(QWidget* parent, std::string dismissed_version, DismissedFn on_dismissed, std::string running);

    // A `version` event: shows the announcement when it is newer than the running
    // version and than the dismissed one; otherwise nothing changes.
    void maybe_show(const Json& announcement);
    // The Download button: opens the announced page when it is an http(s) address.
    void open_url();
    // The ✕: remembers the announced version as dismissed, reports it, hides the strip.
    void dismiss();
    // The language switch: the Download button's text, once a version is announced.
    void relabel();

    QPushButton* download_button() const { return download_; }
    const std::string& url() const { return url_; }
    const std::string& latest() const { return latest_; }
    const std::string& dismissed() const { return dismissed_; }

private:
    std::string dismissed_;
    DismissedFn on_dismissed_;
    std::string running_;
    std::string url_;
    std::string latest_;
    QPushButton* download_;
};

}  // namespace ostrel::banners
