#pragma once
// The version announcement: a purple strip saying that a newer client is published,
// with a Download button for its page and a ✕ that dismisses that version for good.
// Built once, hidden; once shown, only the ✕ hides it. UI thread only.
#include <string>

#include "banners/strip_row.h"
#include "util/json.h"

class QPushButton;

namespace ostrel::banners {

// Its ✕ dismisses the announced version shown, and with it every older one.
class UpdateStrip : public DismissibleStrip {
  public:
    // `dismissed_version`: the version dismissed before, from the configuration.
    // `running`: the client's own version.
    UpdateStrip(QWidget* parent, std::string dismissed_version, DismissedFn on_dismissed, std::string running);

    // A `version` event: shows the announcement when it is newer than the running
    // version and than the dismissed one; otherwise nothing changes.
    void maybe_show(const Json& announcement);
    // The Download button: opens the announced page when it is an http(s) address.
    void open_url();
    // The language switch: the Download button's and the strip's own texts, once a
    // version is announced (an announcement's own message stays as the relay sent it).
    void relabel();

    QPushButton* download_button() const { return download_; }
    const std::string& url() const { return url_; }
    const std::string& latest() const { return shown_value(); }

  private:
    std::string running_;
    std::string url_;
    Json announcement_;
    QPushButton* download_;
};

}  // namespace ostrel::banners
