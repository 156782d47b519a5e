#include "banners/update_strip.h"

#include <QPushButton>

#include "app/widgets.h"
#include "banners/update_check.h"
#include "feedview/open_external.h"
#include "i18n/i18n.h"

namespace ostrel::banners {

namespace {

const StripColors BANNER{"#6A00FF", "#ffffff", "#5300cc"};
const StripColors DOWNLOAD{"#ffffff", "#6A00FF"};
constexpr int DOWNLOAD_PAD_X = 12;
constexpr int DOWNLOAD_MARGIN_X = 8;

}  // namespace

UpdateStrip::UpdateStrip(QWidget* parent, std::string dismissed_version, DismissedFn on_dismissed,
                         std::string running)
    : StripRow(parent, [this] { dismiss(); }),
      dismissed_(std::move(dismissed_version)),
      on_dismissed_(std::move(on_dismissed)),
      running_(std::move(running)),
      download_(strip_button(this, i18n::t("update.download"), DOWNLOAD, DOWNLOAD_PAD_X, [this] { open_url(); })) {
    set_colors(BANNER);
    add_before_dismiss(download_, DOWNLOAD_MARGIN_X);
    hide();
}

void UpdateStrip::maybe_show(const Json& announcement) {
    const std::string latest = update_check::announced_latest(announcement);
    if (!update_check::is_update_available(running_, latest, dismissed_)) return;
    url_ = update_check::announcement_url(announcement);
    latest_ = latest;
    set_text(update_check::announcement_text(announcement, latest));
    if (isHidden()) show_on_top(this);
}

void UpdateStrip::open_url() {
    if (!url_.empty()) open_external(url_);
}

void UpdateStrip::dismiss() {
    if (!latest_.empty()) {
        dismissed_ = latest_;
        if (on_dismissed_) on_dismissed_(dismissed_);
    }
    hide();
}

void UpdateStrip::relabel() {
    if (!latest_.empty()) download_->setText(ui::qs(i18n::t("update.download")));
}

}  // namespace ostrel::banners
