// The worksheet scanner and the text of appended rows.
#include <gtest/gtest.h>

#include "storage/xlsx_sheet.h"

namespace ostrel::xlsx {
namespace {

// The SpreadsheetML main namespace. The scanner accepts a worksheet root only in this namespace,
// with or without a prefix.
constexpr const char* NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Wraps body in an XML declaration and a worksheet root in NS. root_attrs is pasted straight after
// the namespace, so it must begin with a space.
std::string sheet(const std::string& body, const std::string& root_attrs = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + NS +
           "\"" + root_attrs + ">" + body + "</worksheet>";
}

// Scans xml, plans an append of rows, then joins the body pieces that the plan yields for xml and
// adds its tail, giving the full new sheet text.
std::string append(const std::string& xml, const std::vector<Row>& rows) {
    const auto layout = scan_sheet(xml);
    EXPECT_TRUE(layout.has_value());
    const auto appended = plan_append(xml, *layout, rows);
    EXPECT_TRUE(appended.has_value());
    std::string out;
    for (std::string_view piece : appended->body(xml)) out.append(piece);
    return out + appended->tail;
}

TEST(ScanSheet, FindsTheLastRow) {
    struct Case {
        const char* name;
        std::string xml;
        std::uint32_t last_row;
    };
    const Case cases[] = {
        {"empty sheetData element", sheet("<sheetData/>"), 0},
        {"numbered rows",
         sheet("<dimension ref=\"A1:B3\"/><sheetData><row r=\"1\"/><row r=\"3\"><c "
               "r=\"A3\"><v>1</v></c></row></sheetData>"),
         3},
        {"rows without numbers count on", sheet("<sheetData><row r=\"4\"/><row/><row/></sheetData>"), 6},
        {"formatting-only row past the data",
         sheet("<sheetData><row r=\"2\"/><row r=\"900\" ht=\"30\" customHeight=\"1\"/></sheetData>"), 900},
        {"prefixed elements",
         std::string("<x:worksheet xmlns:x=\"") + NS + "\"><x:sheetData><x:row r=\"7\"/></x:sheetData></x:worksheet>",
         7},
        {"comments, CDATA and a byte-order mark",
         "\xEF\xBB\xBF" + sheet("<!-- <row r=\"99\"/> --><sheetData><row r=\"2\"><c><is><t><![CDATA[<row "
                                "r=\"50\">]]></t></is></c></row></sheetData>"),
         2},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto layout = scan_sheet(c.xml, &error);
        ASSERT_TRUE(layout.has_value()) << c.name << ": " << error;
        EXPECT_EQ(layout->last_row, c.last_row) << c.name;
    }
}

TEST(ScanSheet, RefusesWhatIsNotAWellFormedWorksheet) {
    const std::string good =
        sheet("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row></sheetData>");
    struct Case {
        const char* name;
        std::string xml;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 20)},
        {"mismatched end tag", sheet("<sheetData><row></c></sheetData>")},
        {"unknown entity", sheet("<sheetData><row><c><v>&nbsp;</v></c></row></sheetData>")},
        {"bare ampersand", sheet("<sheetData><row><c><v>a & b</v></c></row></sheetData>")},
        {"control character", sheet("<sheetData><row><c><v>\x01</v></c></row></sheetData>")},
        {"invalid UTF-8", sheet("<sheetData><row><c><v>\xC3\x28</v></c></row></sheetData>")},
        {"document type", "<!DOCTYPE x [<!ENTITY e \"y\">]>" + good},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + good.substr(good.find("<worksheet"))},
        {"no sheetData", sheet("<dimension ref=\"A1\"/>")},
        {"two sheetData", sheet("<sheetData/><sheetData/>")},
        {"wrong namespace", "<worksheet xmlns=\"urn:x\"><sheetData/></worksheet>"},
        {"chart sheet", std::string("<chartsheet xmlns=\"") + NS + "\"><sheetData/></chartsheet>"},
        {"row number out of range", sheet("<sheetData><row r=\"1048577\"/></sheetData>")},
        {"row number not a number", sheet("<sheetData><row r=\"x\"/></sheetData>")},
        {"duplicate attribute", sheet("<sheetData><row r=\"1\" r=\"2\"/></sheetData>")},
        {"unquoted attribute", sheet("<sheetData><row r=1/></sheetData>")},
        {"text after the root", good + "x"},
        {"second root", good + "<worksheet/>"},
    };
    for (const Case& c : cases) EXPECT_FALSE(scan_sheet(c.xml).has_value()) << c.name;
}

// The dimension goes: later appends could not keep it true.
TEST(PlanAppend, SplicesRowsAndDropsTheDimension) {
    const std::string xml =
        sheet("<dimension ref=\"A1:B2\"/><sheetData><row r=\"1\"/><row r=\"2\"/></sheetData><pageMargins left=\"1\"/>");
    // The empty middle cell writes no c element but still takes column B, so the number lands in
    // C3.
    const std::string out = append(xml, {{Cell::text("x"), {}, Cell::number("5")}});
    EXPECT_EQ(out.find("dimension"), std::string::npos) << out;
    EXPECT_NE(out.find("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>x</t></is></c><c "
                       "r=\"C3\"><v>5</v></c></row></sheetData><pageMargins"),
              std::string::npos)
        << out;
    // Scanning the result again proves it is a valid sheet and that its last row moved from 2 to
    // 3.
    EXPECT_EQ(scan_sheet(out)->last_row, 3u);
}

TEST(PlanAppend, OpensAnEmptySheetDataAndKeepsThePrefix) {
    const std::string xml = std::string("<x:worksheet xmlns:x=\"") + NS + "\"><x:sheetData /></x:worksheet>";
    const std::string out = append(xml, {{Cell::text("a")}, {Cell::text("b")}});
    // A self-closing sheetData is opened in place, keeping its inner space. New elements reuse the
    // root's "x:" prefix.
    EXPECT_NE(out.find("<x:sheetData ><x:row r=\"1\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<x:t>b</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>"), std::string::npos) << out;
    EXPECT_EQ(scan_sheet(out)->last_row, 2u);
}

TEST(PlanAppend, RefusesRowsPastTheLastRowASheetCanHave) {
    const std::string full = sheet("<sheetData><row r=\"1048576\"/></sheetData>");
    // A sheet already at row 1048576 has no room left, so the plan is refused.
    EXPECT_FALSE(plan_append(full, *scan_sheet(full), {{Cell::text("a")}}).has_value());
    const std::string one_short = sheet("<sheetData><row r=\"1048575\"/></sheetData>");
    const auto last = plan_append(one_short, *scan_sheet(one_short), {{Cell::text("a")}});
    ASSERT_TRUE(last.has_value());
    // At 1048575, one more row fits and the plan ends exactly at MAX_ROWS.
    EXPECT_EQ(last->last_row, MAX_ROWS);
}

// Whatever the cell holds, the rendered XML must carry it as data and never as markup, a formula
// or a broken string.
TEST(RenderRows, CellTextIsAlwaysPlainText) {
    struct Case {
        const char* name;
        Cell cell;
        std::string expected;
    };
    const Case cases[] = {
        {"a formula stays text", Cell::text("=1+1"), "<c r=\"A1\" t=\"inlineStr\"><is><t>=1+1</t></is></c>"},
        {"markup is escaped", Cell::text("<b>&</b>"), "<t>&lt;b&gt;&amp;&lt;/b&gt;</t>"},
        {"a carriage return survives XML's line-end rule", Cell::text("a\r\nb"), "<t>a&#13;\nb</t>"},
        {"outer blanks are preserved", Cell::text(" a "), "<t xml:space=\"preserve\"> a </t>"},
        {"control characters take their escape form", Cell::text("a\x01"), "<t>a_x0001_</t>"},
        {"a literal escape form is itself escaped", Cell::text("_x0041_"), "<t>_x005F_x0041_</t>"},
        {"a broken byte becomes a replacement character", Cell::text("a\xFF"), "<t>a\xEF\xBF\xBD</t>"},
        {"a number that is no number becomes text", Cell::number("1</v><f>SUM(A1)</f><v>"),
         "<t>1&lt;/v&gt;&lt;f&gt;SUM(A1)&lt;/f&gt;&lt;v&gt;</t>"},
        {"a number", Cell::number("-1.5e3"), "<c r=\"A1\"><v>-1.5e3</v></c>"},
    };
    for (const Case& c : cases) {
        // An empty prefix gives unprefixed elements, and starting at row 1 makes every cell
        // reference end in 1.
        const std::string xml = render_rows("", 1, {{c.cell}});
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << ": " << xml;
    }
}

TEST(RenderRows, LongTextIsCutToTheCellLimit) {
    const std::string xml = render_rows("", 1, {{Cell::text(std::string(40'000, 'a'))}});
    // 40,000 characters are cut to exactly MAX_CELL_TEXT: that run ends the text, and no longer
    // run exists.
    EXPECT_NE(xml.find(std::string(MAX_CELL_TEXT, 'a') + "</t>"), std::string::npos);
    EXPECT_EQ(xml.find(std::string(MAX_CELL_TEXT + 1, 'a')), std::string::npos);
}

TEST(RenderRows, AnAllEmptyRecordStillTakesItsRow) {
    // An empty cell writes nothing, so an all-empty record still gets a single empty text cell at
    // A5 rather than a missing row.
    EXPECT_EQ(render_rows("", 5, {{Cell{}, Cell::text("")}}),
              "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t></t></is></c></row>");
}

// Column numbers map to bijective base-26 letters: 27 = 1 × 26 + 1 gives "AA", and 16,384 is the
// last column, "XFD".
TEST(ColumnName, Letters) {
    EXPECT_EQ(column_name(1), "A");
    EXPECT_EQ(column_name(7), "G");
    EXPECT_EQ(column_name(27), "AA");
    EXPECT_EQ(column_name(16'384), "XFD");
}

}  // namespace
}  // namespace ostrel::xlsx
