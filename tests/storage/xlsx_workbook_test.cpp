// Workbook files written by the xlsx layer, read back by openpyxl.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "journal/journal.h"
#include "storage/xlsx.h"
#include "storage/xlsx_layout.h"
#include "storage/xlsx_reader.h"

namespace ostrel::xlsx {
namespace {

using namespace ostrel::testing;
namespace fs = std::filesystem;

// Builds one text cell per value, in the order given; an empty list gives an empty row.
Row text_row(std::initializer_list<const char*> values) {
    Row row;
    for (const char* v : values) row.push_back(Cell::text(v));
    return row;
}

// Each test gets its own scratch directory and a workbook path in it; the file does not exist
// until the first append creates it.
class WorkbookFile : public ::testing::Test {
  protected:
    TempDir dir;
    // Members initialise in declaration order, so `dir` already exists when its `file` is called
    // here.
    std::string path = dir.file("News.xlsx");
};

TEST_F(WorkbookFile, NewWorkbookHasTheHeaderThenTheRows) {
    const Row header = logger::header_row();
    const Json news = Json::parse(R"({"ts":"2025-03-14T13:05:09Z","fonte":"Valor","manchete":"=1+1",
        "sentimento":"positivo","impacto":80,"link":"https://x.example/a"})");
    const Json quote = Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":5.12,"cotacao_t5":5.14})");
    std::string error;
    // The first list holds the rows to append and the second the header a new workbook starts
    // with; `error` is filled only on failure, so the message is shown when the assertion fails.
    ASSERT_TRUE(append_to_file(path, {logger::news_row(news), logger::quote_row(quote)}, {header}, &error)) << error;

    const auto book = xlsx_tool("read", path);
    ASSERT_TRUE(book.has_value());
    const Json& sheet = (*book)["sheets"][(*book)["active"].get<std::string>()];
    EXPECT_EQ(sheet["rows"][0], Json::parse(R"(["ts","fonte","manchete","resumo","sentimento","impacto","link"])"));
    EXPECT_EQ(sheet["rows"][1],
              Json::parse(R"(["2025-03-14T13:05:09Z","Valor","=1+1",null,"positivo",80,"https://x.example/a"])"));
    // "=1+1" looks like a formula but must read back as a string cell ("s"), not a formula ("f").
    EXPECT_EQ(sheet["types"][1][2], "s") << "a value like a formula stays a string cell";
    EXPECT_EQ(sheet["types"][1][5], "n");
    // The quote row fills only the first three columns: the timestamp, "Cotação" and both quotes
    // joined by a space, 5.12 and 5.14 giving "5.12 5.14".
    EXPECT_EQ(sheet["rows"][2], Json::parse(R"(["2025-03-14T13:05:09Z","Cotação","5.12 5.14",null,null,null,null])"));
    // A successful write leaves no temporary file beside the workbook.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(WorkbookFile, AppendsAfterTheLastRowAcrossFlushes) {
    // The header is passed on both calls but written once: the second call finds the workbook and
    // appends after its last row.
    ASSERT_TRUE(append_to_file(path, {text_row({"a"})}, {text_row({"h"})}));
    ASSERT_TRUE(append_to_file(path, {text_row({"b"}), text_row({"c", "d\r\ne"})}, {text_row({"h"})}));
    const Json rows = ostrel::testing::active_rows(path);
    // Rows read back as wide as the widest row, here two columns because of ["c", "d\r\ne"], so
    // one-cell rows get a trailing null; the CR LF inside a cell survives.
    EXPECT_EQ(rows, Json::parse(R"([["h",null],["a",null],["b",null],["c","d\r\ne"]])"));
}

// Each append after the first copies the file up to the sheet's tail as it is.
TEST_F(WorkbookFile, LaterAppendsKeepTheFileUpToTheSheetsTail) {
    // Enough rows that the sheet is nearly all of the file.
    std::vector<Row> first;
    // The expected JSON grows with every row written, starting with the header, and is closed with
    // "]" at the end.
    std::string expected = R"([["h"])";
    for (int k = 0; k < 2000; ++k) {
        first.push_back(text_row({("first " + std::to_string(k)).c_str()}));
        expected += R"(,["first )" + std::to_string(k) + R"("])";
    }
    ASSERT_TRUE(append_to_file(path, first, {text_row({"h"})}));
    for (int flush = 0; flush < 5; ++flush) {
        const std::string before = read_file(path);
        std::vector<Row> rows;
        for (int k = 0; k < 10; ++k) {
            rows.push_back(text_row({("r" + std::to_string(flush * 10 + k)).c_str()}));
            expected += R"(,["r)" + std::to_string(flush * 10 + k) + R"("])";
        }
        std::string error;
        ASSERT_TRUE(append_to_file(path, rows, {text_row({"h"})}, &error)) << error;
        const std::string after = read_file(path);
        // Only the sheet's local header, its tail and the directory differ.
        std::size_t same = 0;
        // Counts offsets where both files hold the same byte; an append in place changes only a
        // small part, so over 90% of the earlier bytes still match, while rewriting or moving the
        // sheet data would shift them.
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) same += before[i] == after[i];
        EXPECT_GT(same, before.size() * 9 / 10) << "flush " << flush << " rewrote the sheet";
        // Reads ranges from the in-memory copy; a range past the end yields fewer bytes than
        // asked, so the read reports false.
        const zip::ReadAt read = [&](std::uint64_t at, std::size_t length, std::string& out) {
            out = after.substr(static_cast<std::size_t>(at), length);
            return out.size() == length;
        };
        std::string why;
        const auto tail = read_layout_tail(read, after.size(), &why);
        ASSERT_TRUE(tail.has_value()) << why;
        // The row count includes the header: 1 + 2000 rows gives 2001, plus 10 per flush, so 2011
        // after the first flush and 2051 after the fifth.
        EXPECT_EQ(tail->sheet.mark->last_row, 2001u + 10 * (flush + 1));
    }
    EXPECT_EQ(ostrel::testing::active_rows(path), Json::parse(expected + "]"));
}

// A full sheet: the workbook moves aside under a dated name and the rows start a new one
// with the header; nothing is lost and nothing is replaced.
TEST_F(WorkbookFile, AFullSheetRollsOverToADatedWorkbook) {
    FileOptions small;
    // Four rows fill a sheet: the header plus three data rows.
    small.limits.max_rows = 4;
    std::string rolled;
    small.rolled_to = &rolled;
    // Writes h, a and b: three rows, below the limit.
    ASSERT_TRUE(append_to_file(path, {text_row({"a"}), text_row({"b"})}, {text_row({"h"})}, nullptr, small));
    // Adds c, reaching exactly four rows; a sheet at the limit is not rolled over yet, so `rolled`
    // stays empty.
    ASSERT_TRUE(append_to_file(path, {text_row({"c"})}, {text_row({"h"})}, nullptr, small));
    EXPECT_TRUE(rolled.empty());
    // The sheet is full, so the old workbook moves to a dated name in the same directory and d and
    // e start a new one at `path`, after the header.
    ASSERT_TRUE(append_to_file(path, {text_row({"d"}), text_row({"e"})}, {text_row({"h"})}, nullptr, small));
    const std::string first = rolled;
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::regex_match(fs::path(first).filename().string(), std::regex(R"(News-\d{4}-\d{2}\.xlsx)")))
        << first;
    EXPECT_EQ(fs::path(first).parent_path(), dir.path());
    EXPECT_EQ(ostrel::testing::active_rows(first), Json::parse(R"([["h"],["a"],["b"],["c"]])"));
    EXPECT_EQ(ostrel::testing::active_rows(path), Json::parse(R"([["h"],["d"],["e"]])"));

    ASSERT_TRUE(append_to_file(path, {text_row({"f"}), text_row({"g"})}, {text_row({"h"})}, nullptr, small));
    // A second roll-over that would take the same dated name gets "-2" before the extension; the
    // substr strips ".xlsx", five characters.
    EXPECT_EQ(rolled, first.substr(0, first.size() - 5) + "-2.xlsx");
    EXPECT_EQ(ostrel::testing::active_rows(first), Json::parse(R"([["h"],["a"],["b"],["c"]])"));
    EXPECT_EQ(ostrel::testing::active_rows(rolled), Json::parse(R"([["h"],["d"],["e"]])"));
    EXPECT_EQ(ostrel::testing::active_rows(path), Json::parse(R"([["h"],["f"],["g"]])"));
}

// Excel's own row limit: a workbook of another program whose sheet holds the last row
// a sheet can have takes no more rows; they go to a new workbook instead of being lost.
TEST_F(WorkbookFile, RowsGoOnPastTheLastRowASheetCanHave) {
    // The helper builds a workbook whose sheet already holds row MAX_ROWS.
    ASSERT_TRUE(xlsx_tool("make-last-row", path).has_value());
    std::string rolled;
    FileOptions options;
    options.rolled_to = &rolled;
    std::string error;
    ASSERT_TRUE(append_to_file(path, {text_row({"x"})}, {text_row({"h"})}, &error, options)) << error;
    ASSERT_FALSE(rolled.empty());
    // The rolled workbook still ends at MAX_ROWS, so "x" went only to the new workbook.
    EXPECT_EQ(last_row_of(rolled), MAX_ROWS);
    EXPECT_EQ(ostrel::testing::active_rows(path), Json::parse(R"([["h"],["x"]])"));
}

TEST_F(WorkbookFile, KeepsEverythingElseOfAUserWorkbook) {
    ASSERT_TRUE(xlsx_tool("make-styled", path).has_value());
    const auto before = xlsx_tool("entries", path);
    ASSERT_TRUE(before.has_value());
    std::string error;
    // No header rows: a workbook that already exists keeps its own rows and only gains the new
    // one.
    ASSERT_TRUE(append_to_file(path, {text_row({"2025-03-14T13:05:09Z", "Nova"})}, {}, &error)) << error;
    // The second append goes in place, into the layout the first one wrote.
    ASSERT_TRUE(append_to_file(path, {text_row({"2025-03-14T13:06:00Z", "Outra"})}, {}, &error)) << error;

    const auto book = xlsx_tool("describe", path);
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ((*book)["active"], "Dados");
    const Json& data = (*book)["sheets"]["Dados"];
    ASSERT_EQ(data["rows"].size(), 4u);
    EXPECT_EQ(data["rows"][3][1], "Outra");
    // The formula in H2 is kept as a formula cell ("f"), not turned into text.
    EXPECT_EQ(data["rows"][1][7], "=F2*2");
    EXPECT_EQ(data["types"][1][7], "f");
    EXPECT_EQ(data["rows"][2][0], "2025-03-14T13:05:09Z");
    EXPECT_EQ(data["rows"][2][1], "Nova");
    EXPECT_EQ(data["a1_bold"], true);
    EXPECT_EQ(data["a1_fill"], "FFFFCC00");
    EXPECT_EQ(data["width_c"], 60);
    EXPECT_EQ(data["freeze"], "A2");
    const Json& notes = (*book)["sheets"]["Notas"];
    // The other sheet, formula included, reads back unchanged.
    EXPECT_EQ(notes["rows"], Json::parse(R"j([["item","valor"],["a",2],["b",3],[null,"=SUM(B2:B3)"]])j"));

    // Every part but the active sheet is byte for byte what it was.
    const auto after = xlsx_tool("entries", path);
    ASSERT_TRUE(after.has_value());
    // The same number of zip entries before and after; only the active sheet's entry may change.
    ASSERT_EQ(after->size(), before->size());
    for (const auto& [name, digest] : before->items()) {
        if (name == "xl/worksheets/sheet2.xml")
            EXPECT_NE((*after)[name], digest);
        else
            EXPECT_EQ((*after)[name], digest) << name;
    }
}

// A workbook that cannot be opened is never replaced: it stays byte for byte.
TEST_F(WorkbookFile, LeavesAnUnreadableWorkbookUntouched) {
    // Builds a valid one-row workbook in a throwaway directory only to take its bytes; the inner
    // TempDir removes it on return.
    const std::string good = [&] {
        TempDir scratch;
        const std::string p = scratch.file("w.xlsx");
        append_to_file(p, {text_row({"a"})}, {text_row({"h"})});
        return read_file(p);
    }();
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a zip", "this is not a workbook"},
        {"empty file", ""},
        {"truncated zip", good.substr(0, good.size() / 2)},
        {"one byte changed in the middle",
         [&] {
             std::string b = good;
             // Changes one byte a third of the way into the file.
             b[b.size() / 3] = static_cast<char>(b[b.size() / 3] ^ 0x55);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        write_file(path, c.bytes);
        std::string error;
        // Each damaged file must make the append fail, leave the bytes exactly as written and
        // leave no temporary file.
        EXPECT_FALSE(append_to_file(path, {text_row({"x"})}, {text_row({"h"})}, &error)) << c.name;
        EXPECT_EQ(read_file(path), c.bytes) << c.name;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << c.name;
    }
}

TEST_F(WorkbookFile, LeavesAWorkbookWithBrokenPartsUntouched) {
    // Made by openpyxl, then one part swapped for a broken one with Python's zipfile.
    ASSERT_TRUE(xlsx_tool("make-styled", path).has_value());
    struct Case {
        const char* name;
        const char* part;
        const char* content;
    };
    const Case cases[] = {
        {"broken sheet XML", "xl/worksheets/sheet2.xml", "<worksheet><sheetData><row></worksheet>"},
        {"broken workbook XML", "xl/workbook.xml", "<workbook"},
        {"no sheets", "xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>"},
        {"relationships lost", "xl/_rels/workbook.xml.rels", "<Relationships/>"},
    };
    const std::string original = read_file(path);
    for (const Case& c : cases) {
        // Names each copy by the case's index, taken from the pointer difference: broken-0.xlsx,
        // broken-1.xlsx and so on.
        const std::string broken = dir.file(std::string("broken-") + std::to_string(&c - cases) + ".xlsx");
        // Copies every zip entry of the source into the new file, giving the named part the broken
        // body; the arguments are single-quoted for the shell, which holds only while no content
        // contains a single quote.
        const std::string script =
            std::string(
                "/usr/bin/python3 -c \"import sys, zipfile\n"
                "src, dst, part, body = sys.argv[1:]\n"
                "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w') as b:\n"
                "    [b.writestr(i, body if i.filename == part else a.read(i)) for i in a.infolist()]\" '") +
            path + "' '" + broken + "' '" + c.part + "' '" + c.content + "'";
        // A nonzero status means python3 did not run or the copy failed.
        ASSERT_EQ(std::system(script.c_str()), 0) << c.name;
        const std::string bytes = read_file(broken);
        std::string error;
        EXPECT_FALSE(append_to_file(broken, {text_row({"x"})}, {text_row({"h"})}, &error)) << c.name;
        EXPECT_EQ(read_file(broken), bytes) << c.name;
    }
    // The source workbook itself was never changed by building the copies.
    EXPECT_EQ(read_file(path), original);
}

TEST_F(WorkbookFile, ADirectoryInThePlaceOfTheWorkbookIsNotReplaced) {
    fs::create_directory(path);
    // A directory standing where the workbook should be makes the append fail, and the directory
    // is left in place.
    EXPECT_FALSE(append_to_file(path, {text_row({"x"})}, {text_row({"h"})}));
    EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace
}  // namespace ostrel::xlsx
