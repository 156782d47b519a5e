// What the journal writes for one record: text journal lines and workbook rows.
#include <gtest/gtest.h>

#include "journal/journal.h"

namespace ostrel::logger {
namespace {

using xlsx::Cell;

const Json FULL = Json::parse(R"({"hash":"h1","ts":"2025-03-14T13:05:09Z","fonte":"Valor",
  "manchete":"Juros sobem","manchete_en":"Rates rise","resumo":"Copom eleva a Selic",
  "sentimento":"negativo","impacto":72,"link":"https://x.example/a","tags":["juros"]})");

TEST(NewsEntry, WritesTheLabelledFieldsInOrder) {
    EXPECT_EQ(news_entry(FULL, "\n"),
              "---\nts: 2025-03-14T13:05:09Z\nfonte: Valor\nmanchete: Juros sobem\n"
              "resumo: Copom eleva a Selic\nsentimento: negativo\nimpacto: 72\nlink: https://x.example/a\n\n");
}

TEST(NewsEntry, EdgeValues) {
    struct Case {
        const char* name;
        Json item;
        const char* line_end;
        std::string expected;
    };
    const Case cases[] = {
        {"absent and null fields are empty", Json::parse(R"({"manchete":"M","resumo":null})"), "\n",
         "---\nts: \nfonte: \nmanchete: M\nresumo: \nsentimento: \nimpacto: \nlink: \n\n"},
        {"line breaks in a value continue as they are", Json::parse(R"({"manchete":"a\nb"})"), "\r\n",
         "---\r\nts: \r\nfonte: \r\nmanchete: a\nb\r\nresumo: \r\nsentimento: \r\nimpacto: \r\nlink: \r\n\r\n"},
        {"impact given as text stays as sent", Json::parse(R"({"impacto":"07"})"), "\n",
         "---\nts: \nfonte: \nmanchete: \nresumo: \nsentimento: \nimpacto: 07\nlink: \n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(news_entry(c.item, c.line_end), c.expected) << c.name;
}

TEST(NewsEntry, UsesThePlatformLineEndByDefault) {
    const std::string entry = news_entry(FULL);
#ifdef _WIN32
    EXPECT_EQ(entry.substr(0, 5), "---\r\n");
#else
    EXPECT_EQ(entry.substr(0, 4), "---\n");
    EXPECT_EQ(entry.find('\r'), std::string::npos);
#endif
}

TEST(QuoteLine, TakesTheRelayTimeToTheMinute) {
    const Json quote = Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":5.12,"cotacao_t5":"5.14"})");
    EXPECT_EQ(quote_line(quote, "\n"), "[COTAÇÃO] 2025-03-14 13:05  5.12  5.14\n");
    EXPECT_EQ(quote_line(Json::object(), "\r\n"), "[COTAÇÃO]     \r\n");
    // Characters, not bytes: a multi-byte character is never cut in half.
    EXPECT_EQ(quote_line(Json{{"ts", "ááááááááááááááááá"}}, "\n"), "[COTAÇÃO] áááááááááááááááá    \n");
}

TEST(WorkbookRows, KeepTheKindOfEachValue) {
    const xlsx::Row row = news_row(FULL);
    ASSERT_EQ(row.size(), XLSX_COLUMNS.size());
    EXPECT_EQ(row[0].value, "2025-03-14T13:05:09Z");
    EXPECT_EQ(row[2].value, "Juros sobem");
    EXPECT_EQ(row[5].kind, Cell::Kind::number);
    EXPECT_EQ(row[5].value, "72");
    EXPECT_EQ(row[6].kind, Cell::Kind::text);

    const xlsx::Row sparse = news_row(Json::parse(R"({"impacto":"80","resumo":null,"fonte":"=1+1"})"));
    EXPECT_EQ(sparse[1].kind, Cell::Kind::text);
    EXPECT_EQ(sparse[3].kind, Cell::Kind::empty);
    EXPECT_EQ(sparse[4].kind, Cell::Kind::empty);
    EXPECT_EQ(sparse[5].kind, Cell::Kind::text) << "an impact sent as text stays text";
}

TEST(WorkbookRows, QuoteRow) {
    const xlsx::Row row =
        quote_row(Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":5.12,"cotacao_t5":5.14})"));
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0].value, "2025-03-14T13:05:09Z");
    EXPECT_EQ(row[1].value, "Cotação");
    EXPECT_EQ(row[2].value, "5.12 5.14");
    for (int k = 3; k < 7; ++k) EXPECT_EQ(row[k].kind, Cell::Kind::empty);
}

}  // namespace
}  // namespace ostrel::logger
