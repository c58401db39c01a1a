#include "store/arcread/arc_readers.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

uint16_t u16_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32_at(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes left from the reader's position to the end of the file; -1 when the
// position cannot be told.
long left_in_file(ARCREADER* r)
{
    long at = ftell(r->file);
    if (at < 0 || at > r->size) return -1;
    return r->size - at;
}

// Reads n bytes that must lie inside the file.
bool read_exact(ARCREADER* r, void* buf, size_t n)
{
    long left = left_in_file(r);
    if (left < 0 || static_cast<unsigned long>(left) < n) return false;
    return fread(buf, 1, n, r->file) == n;
}

// Moves n bytes on; the new position must not lie past the end.
bool skip_exact(ARCREADER* r, uint64_t n)
{
    long left = left_in_file(r);
    if (left < 0 || static_cast<uint64_t>(left) < n) return false;
    return fseek(r->file, static_cast<long>(n), SEEK_CUR) == 0;
}

}  // namespace

bool archive_name_unsafe(const char* stored, size_t len)
{
    if (len == 0) return false;
    if (stored[0] == '/' || stored[0] == '\\') return true;
    size_t start = 0;
    for (size_t i = 0; i <= len; ++i) {
        if (i < len && stored[i] == ':') return true;
        if (i == len || stored[i] == '/' || stored[i] == '\\' || stored[i] == '\0') {
            if (i - start == 2 && stored[start] == '.' && stored[start + 1] == '.') return true;
            if (i < len && stored[i] == '\0') return false;
            start = i + 1;
        }
    }
    return false;
}

namespace {

// The stored name's last component, at most 12 characters; true when the
// name had a directory part. Separators are the given set.
bool take_last_component(const char* stored, size_t len, const char* separators, char* out)
{
    bool had_dir = false;
    size_t n = 0;
    for (size_t i = 0; i < len && stored[i] != '\0'; ++i) {
        if (strchr(separators, stored[i]) != nullptr) {
            had_dir = true;
            n = 0;
            continue;
        }
        if (n < 12) out[n++] = stored[i];
    }
    out[n] = '\0';
    return had_dir;
}

}  // namespace

bool open_arc_reader(ARCREADER* reader, FILE* file)
{
    reader->file = file;
    reader->started = false;
    if (fseek(file, 0, SEEK_END) != 0) return false;
    reader->size = ftell(file);
    if (reader->size < 0) return false;
    return fseek(file, 0, SEEK_SET) == 0;
}

int16_t read_zip_entry(ARCREADER* r, ARCENTRY* out)
{
    unsigned char h[30];
    if (!read_exact(r, h, sizeof h)) return -1;
    if (h[0] != 'P' || h[1] != 'K' || h[2] != 3 || h[3] != 4) return -1;
    uint16_t flags = u16_at(h + 6);
    uint32_t packed = u32_at(h + 18);
    uint16_t name_len = u16_at(h + 26);
    uint16_t extra_len = u16_at(h + 28);
    // Sizes stored only after the data, or only in a ZIP64 extra field,
    // give no way to the next header.
    if ((flags & 0x0008) != 0 || packed == 0xFFFFFFFFu || u32_at(h + 22) == 0xFFFFFFFFu) return -1;
    char name[65536];
    if (!read_exact(r, name, name_len)) return -1;
    if (!skip_exact(r, static_cast<uint64_t>(extra_len) + packed)) return -1;
    out->time = u16_at(h + 10);
    out->date = u16_at(h + 12);
    out->crc = u32_at(h + 14);
    out->packed_size = packed;
    out->size = u32_at(h + 22);
    bool had_dir = take_last_component(name, name_len, "/:", out->name);
    out->unsafe_name = archive_name_unsafe(name, name_len);
    out->link = false;
    return static_cast<int16_t>(ARCREAD_CRC32 | (had_dir ? ARCREAD_HAD_DIR : 0));
}

int16_t read_arc_entry(ARCREADER* r, ARCENTRY* out)
{
    unsigned char mark[2];
    if (!read_exact(r, mark, 2) || mark[0] != 0x1A || mark[1] == 0) return -1;
    unsigned char h[27];
    if (!read_exact(r, h, sizeof h)) return -1;
    uint32_t packed = u32_at(h + 13);
    if (!skip_exact(r, packed)) return -1;
    take_last_component(reinterpret_cast<const char*>(h), 13, "", out->name);
    out->unsafe_name =
        archive_name_unsafe(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 13));
    out->packed_size = packed;
    out->date = u16_at(h + 17);
    out->time = u16_at(h + 19);
    out->crc = u16_at(h + 21);
    out->size = u32_at(h + 23);
    out->link = false;
    return 0;
}

namespace {

constexpr uint16_t ARJ_HEADER_ID = 0xEA60;
constexpr uint8_t ARJ_HOST_UNIX = 2;
// A basic header is at most 2600 bytes in the published format.
constexpr uint16_t ARJ_HEADER_MAX = 2600;

// Skips the extended headers that follow a basic header: each is a u16
// size (0 ends them), that many bytes and a CRC-32.
bool skip_arj_extended(ARCREADER* r)
{
    for (int i = 0; i < 64; ++i) {
        unsigned char s[2];
        if (!read_exact(r, s, 2)) return false;
        uint16_t size = u16_at(s);
        if (size == 0) return true;
        if (!skip_exact(r, static_cast<uint64_t>(size) + 4)) return false;
    }
    return false;
}

}  // namespace

int16_t read_arj_entry(ARCREADER* r, ARCENTRY* out)
{
    unsigned char s[4];
    if (!r->started) {
        if (!read_exact(r, s, 4) || u16_at(s) != ARJ_HEADER_ID) return -1;
        uint16_t size = u16_at(s + 2);
        if (size == 0 || size > ARJ_HEADER_MAX) return -1;
        if (!skip_exact(r, static_cast<uint64_t>(size) + 4) || !skip_arj_extended(r)) return -1;
        r->started = true;
    }
    if (!read_exact(r, s, 4) || u16_at(s) != ARJ_HEADER_ID) return -1;
    uint16_t size = u16_at(s + 2);
    if (size == 0 || size > ARJ_HEADER_MAX) return -1;
    unsigned char h[ARJ_HEADER_MAX];
    if (!read_exact(r, h, size)) return -1;
    unsigned first_size = h[0];
    if (size < 30 || first_size < 30 || first_size >= size) return -1;
    out->time = u16_at(h + 8);
    out->date = u16_at(h + 10);
    // ARJ made on Unix (host OS 2) keeps a Unix time stamp in the same four
    // bytes; the listing shows it as the local time, as arj does.
    if (h[3] == ARJ_HOST_UNIX) {
        time_t t = static_cast<time_t>(u32_at(h + 8));
        struct tm tm {};
        if (localtime_r(&t, &tm) != nullptr && tm.tm_year >= 80) {
            out->time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
            out->date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
        }
    }
    out->packed_size = u32_at(h + 12);
    out->size = u32_at(h + 16);
    out->crc = u32_at(h + 20);
    // The name follows the fixed fields (first_size counts them, an
    // extended file position included), then the comment, both ended by a
    // NUL inside the basic header.
    const char* name = reinterpret_cast<const char*>(h + first_size);
    size_t room = size - first_size;
    size_t name_len = strnlen(name, room);
    if (name_len == room) return -1;
    bool had_dir = take_last_component(name, name_len, "\\/:", out->name);
    out->unsafe_name = archive_name_unsafe(name, name_len);
    out->link = false;
    if (!skip_exact(r, 4) || !skip_arj_extended(r) || !skip_exact(r, out->packed_size)) return -1;
    return static_cast<int16_t>(ARCREAD_CRC32 | (had_dir ? ARCREAD_HAD_DIR : 0));
}

namespace {

// The extended headers of an LZH entry (levels 1 to 3): each is its size
// (width bytes, counting itself at the end), a type byte and data. first is
// the size of the first one (0: none). Collects the file and directory
// names and the Unix mode; their total size into *total. false when one
// does not fit the file or is shorter than its own fields.
struct LZHNAMES {
    std::string file;
    std::string dir;
    bool link = false;
};

bool read_lzh_extended(ARCREADER* r, uint32_t first, int width, LZHNAMES* names, uint64_t* total)
{
    uint32_t size = first;
    for (int i = 0; size != 0; ++i) {
        if (i >= 256 || size < static_cast<uint32_t>(1 + width) || size > 65536) return false;
        std::string h(size, '\0');
        if (!read_exact(r, h.data(), size)) return false;
        *total += size;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(h.data());
        size_t data = size - 1 - static_cast<size_t>(width);
        if (b[0] == 0x01) names->file.assign(h, 1, data);
        if (b[0] == 0x02) {
            // Directory names separate their parts with 0xFF.
            names->dir.assign(h, 1, data);
            for (char& c : names->dir)
                if (static_cast<unsigned char>(c) == 0xFF) c = '/';
        }
        if (b[0] == 0x50 && data >= 2 && (u16_at(b + 1) & 0170000) == 0120000) names->link = true;
        size = width == 2 ? u16_at(b + size - 2) : u32_at(b + size - 4);
    }
    return true;
}

bool lzh_method_fits(const unsigned char* m) { return m[0] == '-' && m[4] == '-' && m[1] >= 'a' && m[1] <= 'z'; }

}  // namespace

int16_t read_lzh_entry(ARCREADER* r, ARCENTRY* out)
{
    // lha ends every archive with a zero byte: a file that stops before
    // it was cut short.
    unsigned char h[32];
    if (!read_exact(r, h, 1)) return ARCREAD_DAMAGED;
    if (h[0] == 0) return -1;
    if (!read_exact(r, h + 1, 21) || !lzh_method_fits(h + 2)) return ARCREAD_DAMAGED;
    uint8_t level = h[20];
    uint64_t packed = u32_at(h + 7);
    out->size = u32_at(h + 11);
    out->time = u16_at(h + 15);
    out->date = u16_at(h + 17);
    out->crc = 0;
    LZHNAMES names;
    std::string base;
    if (level == 0 || level == 1) {
        // The basic header: its size (not counting the two first bytes),
        // then the name of name_len bytes, the CRC-16 and, at level 1, the
        // OS byte and the first extended header's size.
        size_t total = static_cast<size_t>(h[0]) + 2;
        size_t name_len = h[21];
        size_t tail = level == 0 ? 2 : 5;
        if (22 + name_len + tail > total) return ARCREAD_DAMAGED;
        unsigned char rest[260];
        if (!read_exact(r, rest, total - 22)) return ARCREAD_DAMAGED;
        base.assign(reinterpret_cast<const char*>(rest), name_len);
        out->crc = u16_at(rest + name_len);
        if (level == 1) {
            uint64_t ext = 0;
            if (!read_lzh_extended(r, u16_at(rest + total - 24), 2, &names, &ext)) return ARCREAD_DAMAGED;
            // At level 1 the packed size counts the extended headers too.
            if (ext > packed) return ARCREAD_DAMAGED;
            packed -= ext;
        }
    } else if (level == 2) {
        // The whole header's size in the first two bytes.
        uint32_t total = u16_at(h);
        if (total < 26 || !read_exact(r, h + 22, 4)) return ARCREAD_DAMAGED;
        out->crc = u16_at(h + 21);
        uint64_t ext = 0;
        if (!read_lzh_extended(r, u16_at(h + 24), 2, &names, &ext) || 26 + ext > total) return ARCREAD_DAMAGED;
        // A padding byte may follow the extended headers.
        if (!skip_exact(r, total - 26 - ext)) return ARCREAD_DAMAGED;
    } else if (level == 3) {
        if (u16_at(h) != 4 || !read_exact(r, h + 22, 10)) return ARCREAD_DAMAGED;
        uint32_t total = u32_at(h + 24);
        out->crc = u16_at(h + 21);
        uint64_t ext = 0;
        if (!read_lzh_extended(r, u32_at(h + 28), 4, &names, &ext) || 32 + ext > total) return ARCREAD_DAMAGED;
        if (!skip_exact(r, total - 32 - ext)) return ARCREAD_DAMAGED;
    } else {
        return ARCREAD_DAMAGED;
    }
    if (!skip_exact(r, packed)) return ARCREAD_DAMAGED;
    out->packed_size = static_cast<uint32_t>(packed);
    std::string name = names.file.empty() ? base : names.file;
    if (!names.dir.empty()) name = names.dir + (names.dir.back() == '/' ? "" : "/") + name;
    // Unix lha keeps a link as "name|target".
    out->link = names.link || name.find('|') != std::string::npos;
    bool had_dir = take_last_component(name.data(), name.size(), "\\/:", out->name);
    out->unsafe_name = archive_name_unsafe(name.data(), name.size());
    return static_cast<int16_t>(had_dir ? ARCREAD_HAD_DIR : 0);
}

bool zip_directory_fits(ARCREADER* r)
{
    // The end record is 22 bytes plus a comment of at most 65535.
    long tail = r->size < 22 + 65535 ? r->size : 22 + 65535;
    if (tail < 22) return true;
    static thread_local unsigned char buf[22 + 65535];
    long at = ftell(r->file);
    bool fits = true;
    if (fseek(r->file, r->size - tail, SEEK_SET) == 0 && fread(buf, 1, tail, r->file) == static_cast<size_t>(tail)) {
        for (long i = tail - 22; i >= 0; --i) {
            if (buf[i] != 'P' || buf[i + 1] != 'K' || buf[i + 2] != 5 || buf[i + 3] != 6) continue;
            uint64_t end_at = static_cast<uint64_t>(r->size - tail + i);
            uint64_t dir_size = u32_at(buf + i + 12);
            uint64_t dir_at = u32_at(buf + i + 16);
            fits = dir_at + dir_size <= end_at;
            break;
        }
    }
    fseek(r->file, at, SEEK_SET);
    return fits;
}

namespace {

// The central directory of a ZIP: its entries carry the Unix attributes
// that tell a link, and every entry's name and sizes.
void scan_zip_directory(ARCREADER* r, uint32_t max_members, ARCSCAN* out)
{
    long tail = r->size < 22 + 65535 ? r->size : 22 + 65535;
    static thread_local unsigned char buf[22 + 65535];
    if (tail < 22 || fseek(r->file, r->size - tail, SEEK_SET) != 0 ||
        fread(buf, 1, static_cast<size_t>(tail), r->file) != static_cast<size_t>(tail)) {
        out->damaged = true;
        return;
    }
    long found = -1;
    for (long i = tail - 22; i >= 0; --i)
        if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6) {
            found = i;
            break;
        }
    if (found < 0) {
        out->damaged = true;
        return;
    }
    uint64_t end_at = static_cast<uint64_t>(r->size - tail + found);
    uint64_t dir_size = u32_at(buf + found + 12);
    uint64_t dir_at = u32_at(buf + found + 16);
    uint32_t count = u16_at(buf + found + 10);
    if (dir_at + dir_size > end_at || u32_at(buf + found + 16) == 0xFFFFFFFFu || count == 0xFFFF) {
        // Past the end, or a ZIP64 directory, whose sizes no cap can trust.
        out->damaged = true;
        return;
    }
    if (fseek(r->file, static_cast<long>(dir_at), SEEK_SET) != 0) {
        out->damaged = true;
        return;
    }
    uint64_t left = dir_size;
    while (left > 0) {
        unsigned char h[46];
        if (left < sizeof h || fread(h, 1, sizeof h, r->file) != sizeof h || h[0] != 'P' || h[1] != 'K' || h[2] != 1 ||
            h[3] != 2) {
            out->damaged = true;
            return;
        }
        left -= sizeof h;
        uint32_t size = u32_at(h + 24);
        uint16_t name_len = u16_at(h + 28);
        uint16_t extra_len = u16_at(h + 30);
        uint16_t comment_len = u16_at(h + 32);
        uint32_t attributes = u32_at(h + 38);
        uint64_t rest = static_cast<uint64_t>(name_len) + extra_len + comment_len;
        if (rest > left) {
            out->damaged = true;
            return;
        }
        char name[65536];
        if (fread(name, 1, name_len, r->file) != name_len ||
            fseek(r->file, static_cast<long>(extra_len) + comment_len, SEEK_CUR) != 0) {
            out->damaged = true;
            return;
        }
        left -= rest;
        if (++out->members > max_members) return;
        if (size == 0xFFFFFFFFu || u32_at(h + 20) == 0xFFFFFFFFu) {
            out->damaged = true;
            return;
        }
        out->total_size += size;
        if (archive_name_unsafe(name, name_len)) out->unsafe_name = true;
        // Made on Unix (high byte of "version made by" 3): the mode's type
        // bits in the high half of the external attributes.
        if (h[5] == 3 && ((attributes >> 16) & 0170000) == 0120000) out->link = true;
    }
}

}  // namespace

void scan_archive_members(FILE* file, uint32_t max_members, ARCSCAN* out)
{
    *out = ARCSCAN{};
    ARCREADER r;
    unsigned char magic[7] = {};
    if (!open_arc_reader(&r, file) || fread(magic, 1, sizeof magic, file) < 4) return;
    fseek(file, 0, SEEK_SET);
    int16_t (*read)(ARCREADER*, ARCENTRY*) = nullptr;
    if (magic[0] == 'P' && magic[1] == 'K' && ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6))) {
        out->known = true;
        scan_zip_directory(&r, max_members, out);
        return;
    }
    if (magic[0] == 0x1A) read = read_arc_entry;
    if (magic[0] == 0x60 && magic[1] == 0xEA) read = read_arj_entry;
    // LZH: the method name "-xxx-" at the third byte.
    bool lzh = r.size >= 7 && lzh_method_fits(magic + 2);
    if (lzh) read = read_lzh_entry;
    if (read == nullptr) return;
    out->known = true;
    ARCENTRY e{};
    int16_t got;
    while ((got = read(&r, &e)) >= 0) {
        if (++out->members > max_members) return;
        out->total_size += e.size;
        if (e.unsafe_name) out->unsafe_name = true;
        if (lzh && e.link) out->link = true;
    }
    if (got == ARCREAD_DAMAGED || (lzh && out->members == 0)) out->damaged = true;
}
