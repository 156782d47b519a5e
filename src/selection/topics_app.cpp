// The topic selection and the saved filters in force, and the tests the feed applies
// with them.
#include "app/app.h"
#include "selection/filters.h"
#include "selection/topics.h"

namespace ostrel {

void App::_apply_topics_taxonomy(const Json& tax) {
    selection_.taxonomy = tax.is_array() && !tax.empty() ? tax : topics::MIN_FALLBACK;
    selection_.fin_ids = topics::tag_financial_ids(selection_.taxonomy);
    selection_.selected =
        topics::resolve_selected(selection_.taxonomy, conf_->get("topics_selected", nullptr));
}

bool App::_topic_allows(const feed::NewsItem& item) const {
    return topics::item_allowed(item, selection_.selected, selection_.fin_ids);
}

bool App::_item_financial(const feed::NewsItem& item) const {
    return topics::item_is_financial(item, selection_.fin_ids);
}

bool App::_has_financial_active() const {
    return topics::has_financial_selected(selection_.selected, selection_.fin_ids);
}

void App::_persist_filters() {
    selection_.filters = filters::sanitize(selection_.filters);
    conf_->change([&](config::Config& c) { c["filters"] = selection_.filters; });
}

}  // namespace ostrel
