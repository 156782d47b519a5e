// Building the main window once, and colouring it from the active palette.
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/item_drawing.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"

namespace ostrel {

using ui::qs;

namespace {

QHBoxLayout* row_layout(QWidget* parent, int left, int top, int right, int bottom) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QPushButton* flat_button(QWidget* parent, const QString& text, int pad_x, const QFont& font,
                         std::function<void()> action) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    ui::make_flat(button, pad_x);
    QObject::connect(button, &QPushButton::clicked, button, ui::guarded(std::move(action)));
    return button;
}

// A fixed-colour strip (update, weekend): a label at the left and a dismiss "✕".
QFrame* strip(QWidget* parent, const char* bg, const char* active_bg, QLabel** label,
              QPushButton** dismiss, std::function<void()> on_dismiss) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("strip"));
    frame->setStyleSheet(QStringLiteral("QFrame#strip{background-color:%1;}").arg(QLatin1String(bg)));
    auto* layout = row_layout(frame, 12, 6, 8, 6);
    *label = plain_label(frame, QString(), ui::app_font(10, true));
    ui::set_colors(*label, "#ffffff", bg);
    layout->addWidget(*label, 1);
    *dismiss = flat_button(frame, QStringLiteral("✕"), 8, ui::app_font(10), std::move(on_dismiss));
    ui::set_colors(*dismiss, "#ffffff", bg, active_bg);
    layout->addWidget(*dismiss);
    frame->hide();
    return frame;
}

}  // namespace

void App::_build_ui() {
    auto* main = new QVBoxLayout(root_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    const auto conf = conf_->snapshot();

    // Header: title, connection label, control strip.
    w_.header = new QFrame(root_);
    w_.header->setObjectName(QStringLiteral("header"));
    auto* header = row_layout(w_.header, 12, 8, 8, 8);
    w_.title = plain_label(w_.header, QStringLiteral("Ostrel"), ui::app_font(13, true));
    header->addWidget(w_.title);
    header->addSpacing(6);
    w_.lbl_status = plain_label(w_.header, qs(i18n::t("status.disconnected")), ui::app_font(10));
    header->addWidget(w_.lbl_status);
    header->addSpacing(12);
    header->addStretch(1);

    w_.controls = new QFrame(w_.header);
    auto* controls = row_layout(w_.controls, 0, 0, 0, 0);
    controls->setSpacing(4);
    const QFont f10 = ui::app_font(10);
    w_.lbl_impact = plain_label(w_.controls, qs(i18n::t("bar.impact")), f10);
    controls->addWidget(w_.lbl_impact);
    w_.impact_entry = new QLineEdit(w_.controls);
    w_.impact_entry->setFont(f10);
    w_.impact_entry->setFixedWidth(w_.impact_entry->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    w_.impact_entry->setText(QString::number(static_cast<long long>(
        feed::whole_number_of(conf.value("impact_min", Json(0))).value_or(0))));
    QObject::connect(w_.impact_entry, &QLineEdit::editingFinished, this,
                     ui::guarded([this] { _on_impact_change(); }));
    controls->addWidget(w_.impact_entry);
    controls->addSpacing(8);
    w_.btn_alarm = flat_button(w_.controls, QString(), 6, f10, [this] { _toggle_alarm(); });
    w_.btn_voice = flat_button(w_.controls, qs(i18n::t("bar.voice_lbl")), 6, f10, [this] { _toggle_voice(); });
    w_.btn_topics = flat_button(w_.controls, qs(i18n::t("bar.topics")), 6, f10, [] {});
    w_.btn_filters = flat_button(w_.controls, qs(i18n::t("bar.filters")), 6, f10, [] {});
    for (auto* b : {w_.btn_alarm, w_.btn_voice, w_.btn_topics, w_.btn_filters}) controls->addWidget(b);

    w_.opt_lang = new QComboBox(w_.controls);
    w_.opt_lang->setFont(f10);
    w_.opt_lang->setFrame(false);
    w_.opt_lang->setFocusPolicy(Qt::NoFocus);
    for (auto code : i18n::LANGS) {
        w_.opt_lang->addItem(qs(i18n::lang_display(code)), qs(std::string(code)));
    }
    w_.opt_lang->setCurrentIndex(w_.opt_lang->findData(qs(lang_)));
    QObject::connect(w_.opt_lang, &QComboBox::activated, this, [this](int index) {
        std::string code = ui::ss(w_.opt_lang->itemData(index).toString());
        ui::guard([this, code] { _on_lang_change(code); });
    });
    controls->addWidget(w_.opt_lang);

    w_.btn_theme = flat_button(w_.controls, theme_ == "dark" ? QStringLiteral("☀") : QStringLiteral("🌙"),
                               6, f10, [this] { _toggle_theme(); });
    w_.btn_clear = flat_button(w_.controls, qs(i18n::t("bar.clear")), 6, f10, [this] { _clear_feed(); });
    controls->addWidget(w_.btn_theme);
    controls->addWidget(w_.btn_clear);
    header->addWidget(w_.controls);
    main->addWidget(w_.header);

    // Strips between the header and the search bar, hidden until their owners show them.
    w_.banner = strip(root_, "#6A00FF", "#5300cc", &w_.banner_label, &w_.btn_update_dismiss, [] {});
    w_.btn_update_dl = flat_button(w_.banner, qs(i18n::t("update.download")), 12, ui::app_font(9, true), [] {});
    ui::set_colors(w_.btn_update_dl, "#6A00FF", "#ffffff");
    static_cast<QHBoxLayout*>(w_.banner->layout())->insertWidget(1, w_.btn_update_dl);
    main->addWidget(w_.banner);
    w_.notice_box = new QFrame(root_);
    w_.notice_box->hide();
    main->addWidget(w_.notice_box);
    w_.holiday_box = new QFrame(root_);
    w_.holiday_box->hide();
    main->addWidget(w_.holiday_box);
    w_.weekend_box = strip(root_, "#37474f", "#455a64", &w_.weekend_label, &w_.btn_weekend_dismiss, [] {});
    main->addWidget(w_.weekend_box);

    // Search bar and its help line.
    w_.search_bar = new QFrame(root_);
    w_.search_bar->setObjectName(QStringLiteral("search_bar"));
    auto* search = row_layout(w_.search_bar, 8 + 4, 2, 8, 2 + 2);
    w_.search_entry = new QLineEdit(w_.search_bar);
    w_.search_entry->setFont(f10);
    search->addWidget(w_.search_entry, 1);
    search->addSpacing(6);
    w_.btn_search = flat_button(w_.search_bar, qs(i18n::t("bar.search_btn")), 8, f10, [this] { _run_search(); });
    search->addWidget(w_.btn_search);
    main->addWidget(w_.search_bar);
    w_.search_help = plain_label(root_, qs(i18n::t("search.help")), ui::app_font(9));
    w_.search_help->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    w_.search_help->hide();
    main->addWidget(w_.search_help);
    wire_search_bar();

    // Feed.
    w_.feed_frame = new QFrame(root_);
    auto* feed_layout = new QVBoxLayout(w_.feed_frame);
    feed_layout->setContentsMargins(4, 0, 4, 2);
    w_.feed = new feedview::TaggedTextView(w_.feed_frame);
    w_.feed->setFont(f10);
    // A scroll bar that appeared while a rebuilt feed is laid out would narrow the text
    // and lay out every line a second time: it stays.
    if (auto* area = w_.feed->findChild<QAbstractScrollArea*>()) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    feed_layout->addWidget(w_.feed);
    main->addWidget(w_.feed_frame, 1);

    // Status bar: account at the left; at the right, from the edge inwards: clock,
    // version, counter, text-journal switch, workbook switch.
    w_.statusbar = new QFrame(root_);
    w_.statusbar->setObjectName(QStringLiteral("statusbar"));
    w_.statusbar->setFixedHeight(24);
    auto* status = row_layout(w_.statusbar, 8, 0, 8, 0);
    status->setSpacing(8);
    const QFont f9 = ui::app_font(9);
    w_.lbl_token_info = plain_label(w_.statusbar, QString(), f9);
    w_.lbl_token_info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->addWidget(w_.lbl_token_info);
    status->addStretch(1);
    w_.lbl_log_excel = new ui::ClickLabel(w_.statusbar);
    w_.lbl_log_excel->setFont(f9);
    w_.lbl_log_excel->set_on_click([this] { _toggle_log_excel(); });
    w_.lbl_log_text = new ui::ClickLabel(w_.statusbar);
    w_.lbl_log_text->setFont(f9);
    w_.lbl_log_text->set_on_click([this] { _toggle_log_text(); });
    w_.lbl_count = plain_label(w_.statusbar, qs(i18n::t("feed.count", {{"n", "0"}})), f9);
    w_.lbl_version = plain_label(w_.statusbar, QStringLiteral("v" OSTREL_APP_VERSION), f9);
    w_.lbl_clock = plain_label(w_.statusbar, QString(), f9);
    for (QLabel* l : {static_cast<QLabel*>(w_.lbl_log_excel), static_cast<QLabel*>(w_.lbl_log_text),
                      w_.lbl_count, w_.lbl_version, w_.lbl_clock}) {
        status->addWidget(l);
    }
    main->addWidget(w_.statusbar);

    switches_.alarm = !is_falsy(conf.value("sound_alarm", Json(true)));
    switches_.voice = !is_falsy(conf.value("sound_voice", Json(false)));
    switches_.log_text = !is_falsy(conf.value("log_text", Json(true)));
    switches_.log_excel = !is_falsy(conf.value("log_excel", Json(true)));
}

void App::_apply_theme() {
    const auto& c = *colors_;
    root_->setObjectName(QStringLiteral("root"));
    root_->setStyleSheet(QStringLiteral("QWidget#root{background-color:%1;}").arg(qs(c.bg)));
    w_.header->setStyleSheet(QStringLiteral("QFrame#header{background-color:%1;}").arg(qs(c.header_bg)));
    ui::set_colors(w_.title, c.fg, c.header_bg);
    ui::set_colors(w_.lbl_status, c.fg, c.header_bg);
    for (auto* b : {w_.btn_alarm, w_.btn_voice, w_.btn_topics, w_.btn_filters, w_.btn_theme, w_.btn_clear}) {
        ui::set_colors(b, c.fg, c.btn_bg, c.btn_active);
    }
    feedview::set_view_colors(*w_.feed, c.fg, c.feed_bg);
    w_.statusbar->setStyleSheet(QStringLiteral("QFrame#statusbar{background-color:%1;}").arg(qs(c.status_bg)));
    for (auto* l : {w_.lbl_token_info, w_.lbl_clock, w_.lbl_version, w_.lbl_count,
                    static_cast<QLabel*>(w_.lbl_log_text), static_cast<QLabel*>(w_.lbl_log_excel)}) {
        ui::set_colors(l, c.fg_dim, c.status_bg);
    }
    w_.search_bar->setStyleSheet(QStringLiteral("QFrame#search_bar{background-color:%1;}").arg(qs(c.header_bg)));
    ui::set_colors(w_.search_entry, c.fg, c.feed_bg);
    ui::set_colors(w_.btn_search, c.fg, c.btn_bg, c.btn_active);
    ui::set_colors(w_.search_help, c.fg_dim, c.feed_bg);
    _configure_feed_tags();
    _update_alarm_btn();
    _update_voice_btn();
    _update_log_text_btn();
    _update_log_excel_btn();
}

}  // namespace ostrel
