#pragma once
#include <array>
#include <string>
#include <vector>

namespace ostrel::i18n {

struct CatalogueEntry {
    std::string key;
    std::array<std::string, 3> texts;  // in the order of LANGS: pt, en, es
};

const std::vector<CatalogueEntry>& catalogue();

}  // namespace ostrel::i18n
