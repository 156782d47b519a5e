#pragma once
// What the user selects: the saved filters and the topic selection in force.
#include <string>
#include <vector>

#include "util/json.h"

namespace ostrel::selection {

struct Selection {
    Json filters = Json::array();  // sanitised FilterRule records
    Json taxonomy = Json::array();
    std::vector<std::string> fin_ids;   // ids of the financial topics
    std::vector<std::string> selected;  // topic ids in force
};

}  // namespace ostrel::selection
