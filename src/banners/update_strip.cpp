/*
 * Builds the purple announcement strip with its Download button placed left of the ✕. An
 * announcement is accepted only when update_check finds its `latest` newer than both the running
 * and the dismissed version. The accepted announcement is kept so relabel can rebuild the strip's
 * text in another language.
 */
#include "banners/update_strip.h"

#include <QPushButton>

#include "banners/update_check.h"
#include "i18n/i18n.h"
#include "ui/open_external.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::banners {

namespace {

const StripColors BANNER{"#6A00FF", "#ffffff", "#5300cc"};
const StripColors DOWNLOAD{"#ffffff", "#6A00FF"};
constexpr int DOWNLOAD_PAD_X = 12;
constexpr int DOWNLOAD_MARGIN_X = 8;

}  // namespace

UpdateStrip::UpdateStrip(QWidget* parent, std::string dismissed_version, DismissedFn on_dismissed, std::string running)
    : DismissibleStrip(parent, std::move(dismissed_version), std::move(on_dismissed)),
      running_(std::move(running)),
      download_(strip_button(this, i18n::t("update.download"), DOWNLOAD, DOWNLOAD_PAD_X, [this] { open_url(); })) {
    set_colors(BANNER);
    add_before_dismiss(download_, DOWNLOAD_MARGIN_X);
}

void UpdateStrip::maybe_show(const Json& announcement) {
    ui::assert_ui_thread();
    const std::string latest = update_check::announced_latest(announcement);
    // A rejected announcement leaves the address, the text and the kept announcement exactly as
    // before.
    if (!update_check::is_update_available(running_, latest, dismissed())) return;
    // The address is taken before the strip shows. An empty address makes open_url do nothing.
    url_ = update_check::announcement_url(announcement);
    announcement_ = announcement;
    set_text(update_check::announcement_text(announcement, latest));
    show_value(latest);
}

void UpdateStrip::open_url() {
    if (!url_.empty()) open_external(url_);
}

void UpdateStrip::relabel() {
    // latest() is the value shown, which stays empty until a first announcement has shown.
    if (latest().empty()) return;
    download_->setText(ui::qs(i18n::t("update.download")));
    set_text(update_check::announcement_text(announcement_, latest()));
}

}  // namespace ostrel::banners
