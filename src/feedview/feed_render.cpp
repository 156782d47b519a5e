// Drawing news items into the feed.
#include <QTextEdit>

#include "app/app.h"
#include "app/widgets.h"
#include "i18n/i18n.h"

namespace ostrel {

void App::_insert_news(const feed::NewsItem& item, bool /*silent*/) {
    w_.feed->append(ui::qs(i18n::pick_field(item, "manchete")));
    ++feed_.news_count;
}

}  // namespace ostrel
