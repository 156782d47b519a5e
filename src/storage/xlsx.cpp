// Finding the active worksheet through the package's relationships, appending rows to
// it, and the parts of a new workbook.
#include "storage/xlsx.h"

#include <pugixml.hpp>

#include "storage/xlsx_layout.h"

#include <map>

namespace ostrel::xlsx {

namespace {

// Compression level for the fixed parts of a new workbook; the sheet itself is stored at
// SHEET_LEVEL.
constexpr int SMALL_PART_LEVEL = 6;

// One entry of a .rels part, stored under its Id; an external entry is never taken as a part.
struct Relationship {
    std::string type;
    std::string target;
    bool external = false;
};
using Relationships = std::map<std::string, Relationship>;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Drops any namespace prefix, so "x:sheet" and "sheet" both match "sheet"; the namespace URI is
// not compared.
std::string_view local_name(const char* name) {
    std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// A null parent has no children, so calls can be chained as active_tab does.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node node : parent.children()) {
        if (node.type() == pugi::node_element && local_name(node.name()) == local) return node;
    }
    return {};
}

// Sets the message only when the caller passed a place for it, and returns false so callers can
// return it directly.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// read_part sets `error` itself when the part cannot be read; a parse failure is reported with the
// part name and pugixml's description.
bool parse_part(const Package& package, const std::string& part, pugi::xml_document& doc, std::string* error) {
    const auto text = package.read_part(part, error);
    if (!text) return false;
    const pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size());
    if (!parsed) return fail(error, part + ": " + parsed.description());
    return true;
}

// "xl/workbook.xml" → "xl/_rels/workbook.xml.rels"
std::string rels_part_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    return dir + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// A relationship's target as a part name, relative to the part that owns it.
std::optional<std::string> resolve(const std::string& source_part, const std::string& target) {
    std::string joined;
    // A leading slash makes the target absolute from the package root; otherwise it is joined onto
    // the folder of the source part.
    if (!target.empty() && target.front() == '/') {
        joined = target;
    } else {
        const std::size_t slash = source_part.rfind('/');
        joined = (slash == std::string::npos ? "" : source_part.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Empty and "." segments are dropped and ".." removes the one before, failing if there is
    // none: "xl/" joined with "../docProps/app.xml" yields "docProps/app.xml".
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find('/', start), joined.size());
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    // A target that folds to nothing, such as "/" or ".", names no part.
    if (segments.empty()) return std::nullopt;
    std::string part;
    for (const std::string& segment : segments) part += (part.empty() ? "" : "/") + segment;
    return part;
}

std::optional<Relationships> read_relationships(const Package& package, const std::string& part, std::string* error) {
    pugi::xml_document doc;
    if (!parse_part(package, part, doc, error)) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (local_name(root.name()) != "Relationships") {
        fail(error, part + " holds no relationships");
        return std::nullopt;
    }
    // Keyed by Id; when Ids repeat, emplace keeps the first one.
    Relationships found;
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element || local_name(node.name()) != "Relationship") continue;
        // A missing attribute reads as an empty string, so such an entry stays in the map but
        // fails every type test.
        Relationship rel{node.attribute("Type").value(), node.attribute("Target").value(),
                         std::string_view(node.attribute("TargetMode").value()) == "External"};
        found.emplace(node.attribute("Id").value(), std::move(rel));
    }
    return found;
}

// The sheet's relationship id: the attribute "r:id", whatever its prefix.
std::string sheet_relationship(pugi::xml_node sheet) {
    // Any prefixed attribute with the local name "id" counts, so the prefix need not be "r"; a
    // plain "id" is skipped.
    for (pugi::xml_attribute attribute : sheet.attributes()) {
        const std::string_view name = attribute.name();
        if (name.find(':') != std::string_view::npos && local_name(attribute.name()) == "id") return attribute.value();
    }
    return {};
}

std::size_t active_tab(pugi::xml_node workbook) {
    const pugi::xml_node view = child_named(child_named(workbook, "bookViews"), "workbookView");
    // A missing bookViews, workbookView or activeTab gives tab 0.
    return view ? view.attribute("activeTab").as_uint(0) : 0;
}

std::optional<std::string> workbook_part(const Package& package, std::string* error) {
    const auto rels = read_relationships(package, "_rels/.rels", error);
    if (!rels) return std::nullopt;
    // The map runs in Id order as text, so among several internal officeDocument entries the first
    // that resolves wins, and "rId10" comes before "rId2".
    for (const auto& [id, rel] : *rels) {
        if (!rel.external && ends_with(rel.type, "/officeDocument")) {
            if (auto part = resolve("", rel.target)) return part;
        }
    }
    fail(error, "the package names no workbook");
    return std::nullopt;
}

}  // namespace

// Finds the workbook, lists its sheets' ids in document order, then maps each id through the
// workbook's own rels; position k in `ids` is the tab that activeTab counts.
std::optional<std::string> active_sheet_part(const Package& package, std::string* error) {
    const auto book = workbook_part(package, error);
    if (!book) return std::nullopt;
    pugi::xml_document doc;
    if (!parse_part(package, *book, doc, error)) return std::nullopt;
    const pugi::xml_node workbook = doc.document_element();
    if (local_name(workbook.name()) != "workbook") {
        fail(error, *book + " is not a workbook");
        return std::nullopt;
    }
    std::vector<std::string> ids;
    // A workbook without <sheets> gives an empty list and ends in the no-worksheet error below.
    for (pugi::xml_node node : child_named(workbook, "sheets").children()) {
        if (node.type() == pugi::node_element && local_name(node.name()) == "sheet")
            ids.push_back(sheet_relationship(node));
    }
    const auto rels = read_relationships(package, rels_part_of(*book), error);
    if (!rels) return std::nullopt;
    // Sheet k qualifies only when its id is in the workbook rels, is internal, has a type ending
    // in /worksheet, and has a target that resolves; a chart sheet fails the type test.
    const auto worksheet = [&](std::size_t k) -> std::optional<std::string> {
        const auto it = rels->find(ids[k]);
        if (it == rels->end() || it->second.external || !ends_with(it->second.type, "/worksheet")) return std::nullopt;
        return resolve(*book, it->second.target);
    };
    // Rows cannot go to a chart sheet; the first worksheet takes them instead.
    const std::size_t active = active_tab(workbook);
    if (active < ids.size()) {
        if (auto part = worksheet(active)) return part;
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (auto part = worksheet(k)) return part;
    }
    fail(error, "the workbook has no worksheet");
    return std::nullopt;
}

namespace {

// One workbook held for a single edit; `layout` is what scan_sheet found in this `xml`, so the two
// are set together.
struct OpenSheet {
    std::unique_ptr<Package> package;
    std::string part;
    std::string xml;
    SheetLayout layout;
};

// Opens the package, finds the active sheet, verifies it, reads its text and scans it, in that
// order; each step fills `error` itself on failure.
std::optional<OpenSheet> open_sheet(std::string_view bytes, const Limits& limits, std::string* error) {
    OpenSheet sheet;
    sheet.package = Package::open(bytes, limits, error);
    if (!sheet.package) return std::nullopt;
    auto part = active_sheet_part(*sheet.package, error);
    if (!part) return std::nullopt;
    sheet.part = std::move(*part);
    if (!sheet.package->verify(sheet.part, error)) return std::nullopt;
    auto xml = sheet.package->read_part(sheet.part, error);
    if (!xml) return std::nullopt;
    sheet.xml = std::move(*xml);
    auto layout = scan_sheet(sheet.xml, error);
    if (!layout) {
        if (error) *error = sheet.part + ": " + *error;
        return std::nullopt;
    }
    sheet.layout = std::move(*layout);
    return sheet;
}

// Plans the new sheet text within max_rows, checks the planned pieces and tail against
// max_sheet_bytes before anything is compressed, then stores the sheet and saves the package.
Edited append_to_sheet(OpenSheet& sheet, const std::vector<Row>& rows, const Limits& limits) {
    Edited result;
    const auto appended = plan_append(sheet.xml, sheet.layout, rows, limits.max_rows, &result.error);
    if (appended) {
        const std::vector<std::string_view> body = appended->body(sheet.xml);
        std::size_t size = appended->tail.size();
        for (std::string_view piece : body) size += piece.size();
        // For example, with max_sheet_bytes of 1000, body pieces of 600 and 350 plus a 60-byte
        // tail sum to 1010, so the rows are refused as full.
        if (size <= limits.max_sheet_bytes) {
            sheet.package->put_sheet(sheet.part, body, appended->tail, appended->last_row, SHEET_LEVEL);
            // A failed save leaves bytes empty with the reason in error, and full stays false.
            result.bytes = sheet.package->save(&result.error);
            return result;
        }
    }
    // Both a refused plan and an oversized sheet end here, reported as full with this message.
    result.full = true;
    result.error = "the sheet is full";
    return result;
}

// Escapes what would end or break a double-quoted attribute.
std::string escape_attribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

constexpr std::string_view XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Must cover every part new_workbook writes: .rels parts by extension, and the workbook, sheet1
// and styles by name.
constexpr std::string_view CONTENT_TYPES =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr std::string_view ROOT_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// rId1 must match the sheet's r:id in workbook_xml, which active_sheet_part follows to
// worksheets/sheet1.xml.
constexpr std::string_view WORKBOOK_RELS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

constexpr std::string_view STYLES =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

constexpr std::string_view EMPTY_SHEET =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/>"
    "<sheetData/>"
    "</worksheet>";

// The sheet name is the only caller text in the fixed parts, so it alone is escaped.
std::string workbook_xml(std::string_view sheet_name) {
    return std::string(XML_DECLARATION) +
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
           "<sheets><sheet name=\"" +
           escape_attribute(sheet_name) +
           "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "</workbook>";
}

}  // namespace

// Opens and scans the sheet only to report its part and last row; nothing is written.
std::optional<SheetInfo> inspect(std::string_view bytes, const Limits& limits, std::string* error) {
    auto sheet = open_sheet(bytes, limits, error);
    if (!sheet) return std::nullopt;
    return SheetInfo{sheet->part, sheet->layout.last_row};
}

Edited append_rows(std::string_view bytes, const std::vector<Row>& rows, const Limits& limits) {
    Edited result;
    auto sheet = open_sheet(bytes, limits, &result.error);
    if (!sheet) return result;
    return append_to_sheet(*sheet, rows, limits);
}

// Writes the fixed parts, then sets up the empty sheet as if it had been opened, so the rows go
// through the same append path.
Edited new_workbook(const std::vector<Row>& rows, std::string_view sheet_name) {
    Edited result;
    OpenSheet sheet;
    sheet.package = Package::create(&result.error);
    if (!sheet.package) return result;
    const std::string declaration(XML_DECLARATION);
    const std::string book = workbook_xml(sheet_name);
    // The workbook entry has no fixed body; an empty body selects the generated `book`, which
    // carries its own declaration.
    const std::vector<std::pair<std::string_view, std::string_view>> parts = {
        {"[Content_Types].xml", CONTENT_TYPES},        {"_rels/.rels", ROOT_RELS}, {"xl/workbook.xml", {}},
        {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS}, {"xl/styles.xml", STYLES},
    };
    for (const auto& [name, body] : parts) {
        const std::vector<std::string_view> pieces =
            body.empty() ? std::vector<std::string_view>{book} : std::vector<std::string_view>{declaration, body};
        sheet.package->put_part(name, pieces, SMALL_PART_LEVEL);
    }
    sheet.part = "xl/worksheets/sheet1.xml";
    sheet.xml = declaration + std::string(EMPTY_SHEET);
    sheet.layout = *scan_sheet(sheet.xml);
    // Uses default limits, so a header plus rows beyond them comes back as full.
    return append_to_sheet(sheet, rows, Limits{});
}

}  // namespace ostrel::xlsx
