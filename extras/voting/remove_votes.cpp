// Removing a deleted user's votes from every question file.
//
// The question file is held open with the deny-all share mode while its
// new image is written to "<name>.vt~" beside it and renamed over it, so
// other nodes never see a half-written question.
#include "extras/voting/voting.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "session/paths/logs.h"
#include "session/paths/paths.h"

namespace {

constexpr long MAX_VOTE_FILE = 16L * 1024 * 1024;

bool read_whole(FILE* f, std::vector<uint8_t>& bytes)
{
    if (fseek(f, 0, SEEK_END) != 0) return false;
    long size = ftell(f);
    if (size < 0 || size > MAX_VOTE_FILE || fseek(f, 0, SEEK_SET) != 0) return false;
    bytes.resize(static_cast<size_t>(size));
    return fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Offset of the first voter record: behind the terminator of 1..26 choices.
// -1 when the file does not have that shape.
long find_voters(const std::vector<uint8_t>& bytes)
{
    size_t pos = VOTE_CHOICES_OFFSET;
    for (int i = 0; i <= VOTE_MAX_CHOICES; ++i, pos += VOTE_CHOICE_SIZE) {
        if (pos + VOTE_CHOICE_SIZE > bytes.size()) return -1;
        if (bytes[pos] == 0) return static_cast<long>(pos + VOTE_CHOICE_SIZE);
    }
    return -1;
}

uint32_t get_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void count_down(std::vector<uint8_t>& bytes, int counter)
{
    uint8_t* p = bytes.data() + VOTE_COUNTERS_OFFSET + 4 * counter;
    uint32_t v = get_u32(p);
    if (v > 0) put_u32(p, v - 1);
}

bool same_name(const VOTER& v, const char* name)
{
    char stored[sizeof v.name + 1];
    memcpy(stored, v.name, sizeof v.name);
    stored[sizeof v.name] = '\0';
    return strcasecmp(stored, name) == 0;
}

// Drops the user's records from the image; false when there was none.
bool drop_voter(std::vector<uint8_t>& bytes, long voters, const char* name)
{
    size_t w = static_cast<size_t>(voters);
    bool dropped = false;
    for (size_t r = w; r + sizeof(VOTER) <= bytes.size(); r += sizeof(VOTER)) {
        VOTER v;
        memcpy(&v, bytes.data() + r, sizeof v);
        if (same_name(v, name)) {
            if (v.choice >= 1 && v.choice <= VOTE_MAX_CHOICES) count_down(bytes, v.choice);
            count_down(bytes, 0);
            dropped = true;
            continue;
        }
        if (w != r) memmove(bytes.data() + w, bytes.data() + r, sizeof(VOTER));
        w += sizeof(VOTER);
    }
    bytes.resize(w);
    return dropped;
}

bool write_new_image(const char* tmp, const std::vector<uint8_t>& bytes)
{
    host_unlink(tmp);  // a leftover of an interrupted update; we hold the question
    int fd = host_open(tmp, O_WRONLY | O_CREAT | O_EXCL, DATA_FILE_MODE);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) host_unlink(tmp);
    return ok;
}

void remove_from_file(const char* path, const char* name)
{
    FILE* f = shared_open(path, "r+b");
    if (f == nullptr) return;
    std::vector<uint8_t> bytes;
    long voters = read_whole(f, bytes) ? find_voters(bytes) : -1;
    if (voters < 0) {
        fclose(f);
        log_error("Voting question %s is damaged; votes of %s left in it", path, name);
        return;
    }
    if (!drop_voter(bytes, voters, name)) {
        fclose(f);
        return;
    }
    char tmp[DOS_PATH_SIZE];
    snprintf(tmp, sizeof tmp, "%s", path);
    char* dot = strrchr(tmp, '.');
    if (dot != nullptr) strcpy(dot, ".vt~");
    if (!write_new_image(tmp, bytes) || host_rename(tmp, path) != 0) {
        host_unlink(tmp);
        log_error("Unable to remove the votes of %s from %s", name, path);
    }
    fclose(f);
}

}  // namespace

void remove_user_votes(const char* name)
{
    if (name == nullptr || name[0] == '\0') return;
    char spec[DOS_PATH_SIZE];
    if (make_path(spec, "*.vte", DIR_SYSTEM) != 0) return;
    std::vector<std::string> names;
    DOSFIND found;
    for (int r = find_first(spec, 0, &found); r == 0; r = find_next(&found)) names.emplace_back(found.name);
    for (const std::string& file : names) {
        char path[DOS_PATH_SIZE];
        if (make_path(path, file.c_str(), DIR_SYSTEM) == 0) remove_from_file(path, name);
    }
}
