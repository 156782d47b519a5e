// Fuzzes the workbook reader behind the journal's appends. The first byte picks what the
// rest of the input is:
//   0  a whole workbook file (broken zips)
//   1  the active sheet's XML, in an otherwise sound workbook
//   2  xl/workbook.xml, likewise
//   3  xl/_rels/workbook.xml.rels, likewise
//   4  a whole workbook file read as the append layout (zip records, the sheet's mark
//      and tail)
// Whatever the input, an append either fails or yields a workbook whose active sheet
// reads back with exactly the appended rows more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/xlsx.h"
#include "storage/xlsx_layout.h"

namespace {

using namespace ostrel::xlsx;

const Limits LIMITS{16u << 20};

const std::vector<Row>& rows() {
    static const std::vector<Row> value = {
        {Cell::text("2025-03-14T13:05:09Z"), Cell::text("=1+1 <&> _x0041_"), {}, Cell::number("42")},
        {Cell::text(std::string("a\r\nb\x01\xFF", 7))},
    };
    return value;
}

const std::string& template_workbook() {
    static const std::string bytes = *new_workbook({{Cell::text("ts"), Cell::text("fonte")}}).bytes;
    return bytes;
}

// The template workbook with one part swapped for `content`.
std::string with_part(std::string_view part, std::string_view content) {
    auto package = Package::open(template_workbook(), LIMITS, nullptr);
    if (!package) std::abort();
    package->put_part(part, {content}, 1);
    auto bytes = package->save(nullptr);
    if (!bytes) std::abort();
    return *bytes;
}

void check_append(std::string_view workbook) {
    const auto before = inspect(workbook, LIMITS, nullptr);
    const Edited edited = append_rows(workbook, rows(), LIMITS);
    if (before.has_value() != edited.bytes.has_value()) {
        // Appending may still fail on a readable sheet that is full.
        if (!before || before->last_row + rows().size() <= MAX_ROWS) std::abort();
        return;
    }
    if (!edited.bytes) return;
    const auto after = inspect(*edited.bytes, LIMITS, nullptr);
    if (!after || after->part != before->part || after->last_row != before->last_row + rows().size()) std::abort();
}

// An append in place on whatever passes as the layout: the result is read back the same
// way, with the rows added.
void check_in_place(std::string_view file) {
    const auto reader = [](std::string_view bytes) {
        return [bytes](std::uint64_t at, std::size_t length, std::string& out) {
            if (at > bytes.size() || length > bytes.size() - at) return false;
            out = std::string(bytes.substr(static_cast<std::size_t>(at), length));
            return true;
        };
    };
    const auto tail = read_layout_tail(reader(file), file.size(), nullptr);
    if (!tail) return;
    std::vector<Stretch> stretches;
    if (append_in_place(*tail, rows(), LIMITS, stretches) == InPlace::full) return;
    std::string out;
    for (const Stretch& s : stretches) out += s.length > 0 ? std::string(file.substr(s.copy_at, s.length)) : s.bytes;
    const auto after = read_layout_tail(reader(out), out.size(), nullptr);
    if (!after || after->sheet.mark->last_row != tail->sheet.mark->last_row + rows().size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: check_append(body); break;
        case 4: check_in_place(body); break;
        case 1:
            scan_sheet(body);
            check_append(with_part("xl/worksheets/sheet1.xml", body));
            break;
        case 2: check_append(with_part("xl/workbook.xml", body)); break;
        default: check_append(with_part("xl/_rels/workbook.xml.rels", body)); break;
    }
    return 0;
}
