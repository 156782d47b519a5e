/*
 * Reads a workbook's zip parts with libzip and writes a new package from them. open and open_file
 * build a read-only archive with consistency checks and reject names that repeat without regard to
 * case; read_part and verify read entries through to their end so libzip checks their CRCs.
 * put_part and put_sheet only record string_views, and save walks the input in order: it puts each
 * replaced part in its old slot, drops the sheet, copies the other entries compressed as they are,
 * then adds the remaining new parts. The archive is written into a memory buffer, and
 * add_last_sheet appends the sheet to those bytes as their last entry. save runs only once, and
 * the recorded pieces must outlive it.
 */
#include "storage/xlsx_package.h"

#include <zip.h>

#include <set>

#include "storage/xlsx_layout.h"
#include "util/text.h"

namespace ostrel::xlsx {

// Owns the input archive; `saved` makes a second save() fail.
struct Package::Handles {
    zip_t* input = nullptr;  // read-only; null for a new package
    bool saved = false;

    ~Handles() {
        // zip_discard closes the read-only archive without writing anything.
        if (input) zip_discard(input);
    }
};

namespace {

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string zip_message(zip_error_t* ze) {
    // zip_message finalises the error itself, so a caller must not call zip_error_fini on it
    // again.
    std::string text = zip_error_strerror(ze);
    zip_error_fini(ze);
    return text;
}

// Duplicate names make a package ambiguous: which copy a reader takes is anyone's guess.
bool names_unique(zip_t* archive, std::string* error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // Names are lowercased, so "Sheet.xml" and "sheet.xml" count as duplicates, matching the
        // ZIP_FL_NOCASE lookup in locate.
        if (!name || !seen.insert(ascii_lower(name)).second) {
            set_error(error, "duplicate or unreadable entry name in the zip archive");
            return false;
        }
    }
    return true;
}

zip_t* open_archive(zip_source_t* source, int flags, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_t* archive = zip_open_from_source(source, flags, &ze);
    // On failure the source is freed here; on success the archive owns it.
    if (!archive) {
        zip_source_free(source);
        set_error(error, "not a zip archive: " + zip_message(&ze));
        return nullptr;
    }
    zip_error_fini(&ze);
    return archive;
}

zip_source_t* empty_buffer(std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty writable buffer that save() has libzip write the archive into.
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!source)
        set_error(error, zip_message(&ze));
    else
        zip_error_fini(&ze);
    return source;
}

// The bytes a buffer source holds after an archive was written into it.
std::optional<std::string> buffer_bytes(zip_source_t* source, std::string* error) {
    // The source is opened again after zip_close to read back what was written.
    if (zip_source_open(source) != 0) {
        set_error(error, "cannot read the written archive");
        return std::nullopt;
    }
    std::string bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) bytes.reserve(st.size);
    char chunk[1 << 16];
    zip_int64_t n = 0;
    while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    zip_source_close(source);
    if (n < 0) {
        set_error(error, "cannot read the written archive");
        return std::nullopt;
    }
    return bytes;
}

std::string_view strip_slash(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return name;
}

}  // namespace

Package::Package(std::unique_ptr<Handles> handles, Limits limits) : handles_(std::move(handles)), limits_(limits) {}

Package::~Package() = default;

namespace {

// The input archive read from `source`, which it takes over; null when it is no sound zip.
std::unique_ptr<Package::Handles> open_input(zip_source_t* source, zip_error_t* ze, std::string* error) {
    // A failed source creation leaves its reason in `ze`, which zip_message reports and finalises.
    if (!source) {
        set_error(error, zip_message(ze));
        return nullptr;
    }
    zip_error_fini(ze);
    auto handles = std::make_unique<Package::Handles>();
    // ZIP_CHECKCONS has libzip check the archive's consistency while opening it.
    handles->input = open_archive(source, ZIP_RDONLY | ZIP_CHECKCONS, error);
    if (!handles->input || !names_unique(handles->input, error)) return nullptr;
    return handles;
}

}  // namespace

std::unique_ptr<Package> Package::open(std::string_view bytes, const Limits& limits, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The buffer is created with freep 0, so libzip neither owns nor frees `bytes`; hence they
    // must outlive the Package.
    auto handles = open_input(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze), &ze, error);
    return handles ? std::unique_ptr<Package>(new Package(std::move(handles), limits)) : nullptr;
}

std::unique_ptr<Package> Package::open_file(const std::string& path, const Limits& limits, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // Offset 0 and length -1 take the whole file.
    auto handles = open_input(zip_source_file_create(path.c_str(), 0, -1, &ze), &ze, error);
    return handles ? std::unique_ptr<Package>(new Package(std::move(handles), limits)) : nullptr;
}

std::unique_ptr<Package> Package::create(std::string*) {
    // `error` is unused; the package has no input and default Limits.
    return std::unique_ptr<Package>(new Package(std::make_unique<Handles>(), Limits{}));
}

std::optional<long long> Package::locate(std::string_view name) const {
    // A created package has no input, so no part can be found.
    if (!handles_->input) return std::nullopt;
    const std::string key(strip_slash(name));
    const zip_int64_t index = zip_name_locate(handles_->input, key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    if (index < 0) return std::nullopt;
    return index;
}


std::optional<std::string> Package::read_part(std::string_view name, std::string* error) const {
    const auto index = locate(name);
    if (!index) {
        set_error(error, "missing part " + std::string(name));
        return std::nullopt;
    }
    zip_t* archive = handles_->input;
    const auto at = static_cast<zip_uint64_t>(*index);
    zip_stat_t st;
    zip_stat_init(&st);
    // The stated size is needed before anything is allocated.
    if (zip_stat_index(archive, at, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        set_error(error, "cannot read part " + std::string(name));
        return std::nullopt;
    }
    // Checked before allocating `content`, so an entry claiming a huge size costs nothing.
    if (st.size > limits_.max_part_bytes) {
        set_error(error, "part too big: " + std::string(name));
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive, at, 0);
    if (!file) {
        set_error(error, "cannot open part " + std::string(name) + ": " + zip_strerror(archive));
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(st.size), '\0');
    std::size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        const zip_int64_t n = zip_fread(file, content.data() + done, content.size() - done);
        // A read of zero or less before the stated size is reached means the entry is short or
        // damaged.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Reading on to the end makes libzip check the CRC.
    char extra = 0;
    // A byte read past the stated size counts as damage too.
    if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
    if (!ok) set_error(error, "damaged part " + std::string(name) + ": " + zip_file_strerror(file));
    zip_fclose(file);
    if (!ok) return std::nullopt;
    return content;
}

bool Package::verify(std::string_view skip, std::string* error) const {
    zip_t* archive = handles_->input;
    // A new package has nothing to check.
    if (!archive) return true;
    // When `skip` is not in the package, no entry is skipped.
    const auto skipped = locate(skip);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::string chunk(1 << 16, '\0');
    for (zip_int64_t i = 0; i < count; ++i) {
        if (skipped && *skipped == i) continue;
        const auto at = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // An oversized entry is refused without reading any of it.
        if (zip_stat_index(archive, at, 0, &st) != 0 || st.size > limits_.max_part_bytes) {
            set_error(error, "unreadable or oversized entry in the zip archive");
            return false;
        }
        zip_file_t* file = zip_fopen_index(archive, at, 0);
        if (!file) {
            set_error(error, std::string("cannot open an entry: ") + zip_strerror(archive));
            return false;
        }
        zip_int64_t n = 0;
        // The content is thrown away; reading to the end is done only so libzip checks it.
        while ((n = zip_fread(file, chunk.data(), chunk.size())) > 0) {}
        if (n < 0)
            set_error(error,
                      std::string("damaged entry ") + (st.name ? st.name : "?") + ": " + zip_file_strerror(file));
        zip_fclose(file);
        if (n < 0) return false;
    }
    return true;
}

void Package::put_part(std::string_view name, std::vector<std::string_view> pieces, int level) {
    const std::string key(strip_slash(name));
    for (NewPart& part : new_parts_) {
        // A later put of the same name, in any case, replaces the earlier one and keeps its place
        // in new_parts_.
        if (ascii_lower(part.name) == ascii_lower(key)) {
            part = {key, std::move(pieces), level};
            return;
        }
    }
    new_parts_.push_back({key, std::move(pieces), level});
}

void Package::put_sheet(std::string_view name, std::vector<std::string_view> body, std::string_view tail,
                        std::uint32_t last_row, int level) {
    const std::string key(strip_slash(name));
    // A pending put_part of the same name is dropped so the sheet is not written twice; a later
    // put_sheet replaces this one.
    std::erase_if(new_parts_, [&](const NewPart& part) { return ascii_lower(part.name) == ascii_lower(key); });
    sheet_ = Sheet{key, std::move(body), tail, last_row, level};
}

namespace {

bool add_new_part(zip_t* out, const std::string& name, const std::vector<std::string_view>& pieces, int level,
                  std::string* error) {
    std::vector<zip_buffer_fragment_t> fragments;
    for (std::string_view piece : pieces) {
        // Empty pieces are left out; when all are empty, a zero-length buffer from `nothing` is
        // added.
        if (!piece.empty())
            fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.data())), piece.size()});
    }
    static const char nothing = 0;
    zip_source_t* source = fragments.empty() ? zip_source_buffer(out, &nothing, 0, 0)
                                             : zip_source_buffer_fragment(out, fragments.data(), fragments.size(), 0);
    const zip_int64_t index = source ? zip_file_add(out, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // The source is freed only when adding failed, since on success the archive owns it.
        if (source) zip_source_free(source);
        set_error(error, std::string("cannot add ") + name + ": " + zip_strerror(out));
        return false;
    }
    // The level is passed to libzip as the compression flags.
    if (zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
        set_error(error, zip_strerror(out));
        return false;
    }
    return true;
}

// An entry of the input, copied compressed as it is.
bool copy_entry(zip_t* out, zip_t* input, zip_uint64_t index, std::string* error) {
    const char* name = zip_get_name(input, index, ZIP_FL_ENC_RAW);
    zip_source_t* source = name ? zip_source_zip(out, input, index, 0, 0, -1) : nullptr;
    // The raw name is kept so the copied entry bears the same name bytes as the input's.
    if (!source || zip_file_add(out, name, source, ZIP_FL_ENC_RAW) < 0) {
        if (source) zip_source_free(source);
        set_error(error, std::string("cannot copy an entry: ") + zip_strerror(out));
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> Package::save(std::string* error) {
    if (handles_->saved) {
        set_error(error, "package already saved");
        return std::nullopt;
    }
    // Set before any work, so a save that fails still blocks a second attempt.
    handles_->saved = true;
    zip_source_t* buffer = empty_buffer(error);
    if (!buffer) return std::nullopt;
    // When opening fails, open_archive has already freed the buffer.
    zip_t* out = open_archive(buffer, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!out) return std::nullopt;
    // The buffer outlives the archive, so the written bytes can be read from it.
    zip_source_keep(buffer);
    // Finds the pending part whose name matches `name` without regard to case or leading slashes.
    const auto added = [&](std::string_view name) {
        for (const NewPart& part : new_parts_) {
            if (ascii_lower(part.name) == ascii_lower(strip_slash(name))) return &part;
        }
        return static_cast<const NewPart*>(nullptr);
    };
    bool ok = true;
    // The parts already written in an input entry's slot, so the later loop adds only the rest.
    std::set<const NewPart*> placed;
    zip_t* input = handles_->input;
    const zip_int64_t count = input ? zip_get_num_entries(input, 0) : 0;
    const auto is_sheet = [&](const char* name) {
        return sheet_ && name && ascii_lower(strip_slash(name)) == ascii_lower(sheet_->name);
    };
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const auto at = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(input, at, ZIP_FL_ENC_RAW);
        const NewPart* part = name ? added(name) : nullptr;
        if (is_sheet(name)) {
            // The input's copy of the sheet is dropped; add_last_sheet writes the new one after
            // everything else.
            continue;
        } else if (part) {
            ok = add_new_part(out, part->name, part->pieces, part->level, error);
            placed.insert(part);
        } else {
            ok = copy_entry(out, input, at, error);
        }
    }
    // New parts with no input entry of their name go after all the input's entries, in the order
    // they were put.
    for (const NewPart& part : new_parts_) {
        if (ok && !placed.count(&part)) ok = add_new_part(out, part.name, part.pieces, part.level, error);
    }
    if (ok && zip_close(out) != 0) {
        set_error(error, std::string("cannot write the zip archive: ") + zip_strerror(out));
        ok = false;
    }
    // A failed zip_close leaves the archive open, so it is discarded either way on failure.
    if (!ok) zip_discard(out);
    std::optional<std::string> bytes;
    if (ok) bytes = buffer_bytes(buffer, error);
    // Releases the reference that zip_source_keep added, once the bytes are read.
    zip_source_free(buffer);
    if (bytes && sheet_) {
        // The sheet goes in only after the archive is complete, so it ends up last and carries the
        // mark an append needs.
        bytes = add_last_sheet(std::move(*bytes),
                               {sheet_->name, sheet_->body, sheet_->tail, sheet_->last_row, sheet_->level}, error);
    }
    return bytes;
}

}  // namespace ostrel::xlsx
