/*
 * NoticeArea holds the last notice payload and the dismissed ids. render deletes the old rows,
 * filters the payload's notices against the payload's own time or the clock, and builds one
 * NoticeRow per visible notice, each with a ✕ bound to its id. Countdown labels and their expiry
 * texts are kept in countdowns_ so that tick can rewrite them without rebuilding rows. dismiss
 * adds the id, reports the full list and renders again.
 */
#include "banners/notice_area.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "banners/notices.h"
#include "i18n/i18n.h"
#include "ui/open_external.h"
#include "ui/ticking_label.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::banners {

namespace {

constexpr int COUNTDOWN_MARGIN_RIGHT = 8;
constexpr int OPEN_PAD_X = 12;
constexpr int OPEN_MARGIN_X = 8;

StripColors level_colors(const std::string& level) {
    if (level == "warning") return {"#e6a700", "#1a1a1a"};
    if (level == "critical") return {"#c62828", "#ffffff"};
    // Any level other than warning or critical gets the info colours.
    return {"#1565c0", "#ffffff"};
}

// True only for a key that is present and not null.
bool has_member(const Json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && !it->is_null();
}

QString countdown_text(const std::string& expires_at, iso_time::Instant now) {
    const std::string left = notices::format_countdown(expires_at, now);
    // An unreadable expiry gives a null QString, which tick uses to keep the previous text.
    return left.empty() ? QString() : ui::qs(" · " + left);
}

}  // namespace

NoticeRow::NoticeRow(QWidget* parent, const Json& notice, std::function<void()> on_dismiss)
    : StripRow(parent, std::move(on_dismiss)) {
    const StripColors colors = level_colors(notices::level_of(notice));
    set_colors(colors);
    set_text(field_text(notice, "text"));
    // The countdown label is made only when the flag is truthy and expires_at is present and not
    // null.
    if (truthy(notice.value("countdown", Json(nullptr))) && has_member(notice, "expires_at")) {
        countdown_ = new QLabel(this);
        countdown_->setTextFormat(Qt::PlainText);
        countdown_->setFont(ui::app_font(10));
        ui::set_colors(countdown_, colors.fg, colors.bg);
        add_after_label(countdown_, COUNTDOWN_MARGIN_RIGHT);
    }
    const std::string link = field_text(notice, "link");
    if (!link.empty()) {
        // The link is captured by value, so the button does not depend on the notice record living
        // on.
        open_ = strip_button(this, i18n::t("notice.open"), {"#ffffff", colors.bg}, OPEN_PAD_X,
                             [link] { open_external(link); });
        // Places Open between the text and the ✕, with equal spacing on both sides.
        add_before_dismiss(open_, OPEN_MARGIN_X);
    }
}

NoticeArea::NoticeArea(QWidget* parent, Json dismissed_ids, DismissedFn on_dismissed)
    : QFrame(parent),
      layout_(new QVBoxLayout(this)),
      dismissed_ids_(dismissed_ids.is_array() ? std::move(dismissed_ids) : Json::array()),
      on_dismissed_(std::move(on_dismissed)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stays hidden until a render finds at least one visible notice.
    hide();
}

void NoticeArea::set_payload(const Json& payload) {
    // A non-object payload becomes an empty object, which means no notices.
    payload_ = payload.is_object() ? payload : Json::object();
    render();
}

void NoticeArea::clear_rows() {
    // Deleted later: the ✕ whose click led here is still inside its own signal.
    for (NoticeRow* row : rows_) {
        // The row leaves the layout and is hidden at once, so new rows take its place before the
        // deferred delete runs.
        layout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // These labels belong to rows being deleted; tick also skips any label already destroyed
    // through its QPointer.
    countdowns_.clear();
}

void NoticeArea::render() {
    ui::assert_ui_thread();
    clear_rows();
    // The payload's own "now" is preferred; without a readable one, the injected clock is used.
    const iso_time::Instant now = iso_time::parse_instant(field_text(payload_, "now")).value_or(clock_());
    // An empty now_iso makes notices_to_show use the `now` chosen here.
    const Json visible = notices::notices_to_show(notices::notice_list(payload_), "", dismissed_ids_, now);
    if (visible.empty()) {
        hide();
        return;
    }
    for (const auto& notice : visible) {
        const Json id = notices::notice_id(notice);
        // The id is captured by value; the row is a child of this area, so `this` outlives the
        // callback.
        auto* row = new NoticeRow(this, notice, [this, id] { dismiss(id); });
        if (QLabel* countdown = row->countdown()) {
            const std::string expires_at = field_text(notice, "expires_at");
            ui::set_ticking_text(countdown, countdown_text(expires_at, now));
            // Recorded so tick can update this label later without rebuilding the row.
            countdowns_.push_back({countdown, expires_at});
        }
        layout_->addWidget(row);
        rows_.push_back(row);
    }
    // Moves the area to index 0 of its parent's box layout at every render, above the other
    // strips.
    show_on_top(this);
}

void NoticeArea::dismiss(const Json& id) {
    // with_dismissed adds no duplicate, and the callback always receives the whole list.
    dismissed_ids_ = notices::with_dismissed(std::move(dismissed_ids_), id);
    if (on_dismissed_) on_dismissed_(dismissed_ids_);
    // The new render drops every notice with that id; the clicked row is removed and deleted
    // later.
    render();
}

void NoticeArea::tick(iso_time::Instant now) {
    for (const auto& countdown : countdowns_) {
        if (!countdown.label) continue;
        const QString text = countdown_text(countdown.expires_at, now);
        // An empty text keeps what the label already shows.
        if (!text.isEmpty()) ui::set_ticking_text(countdown.label, text);
    }
}

void NoticeArea::relabel() {
    for (NoticeRow* row : rows_) {
        row->name_dismiss();
        // The countdowns are then redrawn against the clock, not the payload's "now".
        if (QPushButton* open = row->open_button()) open->setText(ui::qs(i18n::t("notice.open")));
    }
    tick(clock_());
}

// Counts countdown notices in the whole payload, whether shown, dismissed or expired.
bool NoticeArea::wants_ticks() const { return notices::has_countdown(payload_); }

}  // namespace ostrel::banners
