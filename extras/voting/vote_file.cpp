/*
 * Reads, changes and rewrites question files as whole images in memory. update_vote_file is the
 * complete path: open_vote_file gets a handle on the current file, load_vote_image checks the
 * layout and finds the choices and voters, update_vote_image makes one change, and
 * store_vote_image puts a new file in its place. The handle is closed last, since it is what keeps
 * other nodes waiting. Within an image, choices and voters must always match the bytes, so the
 * helpers that insert or erase a choice adjust them together. Counters are derived from the voter
 * records after loading and after a change.
 */
#include "extras/voting/vote_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_stream.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr long MAX_VOTE_FILE = 16L * 1024 * 1024;
// A node that keeps finding the file replaced under it gives up after this
// many opens rather than spin.
constexpr int REOPEN_TRIES = 1000;

// Built byte by byte because the counters start at the odd offset 243. The top byte is made
// unsigned before the shift, as it could otherwise reach the sign bit of an int.
uint32_t get_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string stored_name(const VOTER& v)
{
    size_t n = strnlen(v.name, sizeof v.name);
    return std::string(v.name, n);
}

// Counter 0 counts every record, even one whose choice does not exist, so the other counters may
// add up to less. Counters past the last choice become 0.
void recount(VOTEIMAGE& image)
{
    uint32_t counts[VOTE_COUNTERS] = {};
    int n = voter_count(image);
    counts[0] = static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) {
        VOTER v = voter_at(image, i);
        if (v.choice >= 1 && v.choice <= image.choices) counts[v.choice]++;
    }
    for (int i = 0; i < VOTE_COUNTERS; ++i) put_u32(image.bytes.data() + VOTE_COUNTERS_OFFSET + 4 * i, counts[i]);
}

void put_voter(VOTEIMAGE& image, int i, const VOTER& v)
{
    memcpy(image.bytes.data() + image.voters + static_cast<long>(i) * sizeof(VOTER), &v, sizeof v);
}

bool remove_choice(VOTEIMAGE& image, int n)
{
    long at = VOTE_CHOICES_OFFSET + static_cast<long>(n - 1) * VOTE_CHOICE_SIZE;
    // Erasing the record moves the terminator and the voters down 71 bytes, so the offset must
    // follow before voters are read. Removing choice 2 of 4 drops its voters, turns votes for 3
    // into 2 and for 4 into 3, and leaves those for 1 alone.
    image.bytes.erase(image.bytes.begin() + at, image.bytes.begin() + at + VOTE_CHOICE_SIZE);
    image.choices--;
    image.voters -= VOTE_CHOICE_SIZE;
    // Its voters go, the voters of later choices move down with them.
    std::vector<uint8_t> kept(image.bytes.begin(), image.bytes.begin() + image.voters);
    int count = static_cast<int>((image.bytes.size() - image.voters) / sizeof(VOTER));
    for (int i = 0; i < count; ++i) {
        VOTER v;
        memcpy(&v, image.bytes.data() + image.voters + static_cast<long>(i) * sizeof v, sizeof v);
        if (v.choice == n) continue;
        if (v.choice > n) v.choice--;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        kept.insert(kept.end(), p, p + sizeof v);
    }
    image.bytes = std::move(kept);
    return true;
}

bool add_choice(VOTEIMAGE& image, const char* text)
{
    // Empty text is refused because its record would read as the terminator.
    if (image.choices >= VOTE_MAX_CHOICES || text[0] == '\0') return false;
    uint8_t rec[VOTE_CHOICE_SIZE] = {};
    memcpy(rec, text, strnlen(text, VOTE_CHOICE_SIZE - 1));
    // The new record goes in where the terminator starts, pushing it and the voters up.
    long at = VOTE_CHOICES_OFFSET + static_cast<long>(image.choices) * VOTE_CHOICE_SIZE;
    image.bytes.insert(image.bytes.begin() + at, rec, rec + VOTE_CHOICE_SIZE);
    image.choices++;
    image.voters += VOTE_CHOICE_SIZE;
    return true;
}

bool set_vote(VOTEIMAGE& image, const char* name, int choice)
{
    if (choice > image.choices) return false;
    VOTER nv = {};
    for (size_t i = 0; i < sizeof nv.name - 1 && name[i] != '\0'; ++i)
        nv.name[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    nv.choice = static_cast<uint8_t>(choice);
    int count = voter_count(image);
    // Equal to count while no later name has been found, which then means append. With ADAM and
    // CARL stored, BOB gets 1 and goes between them.
    int insert_at = count;
    for (int i = 0; i < count; ++i) {
        VOTER v = voter_at(image, i);
        int order = strcasecmp(stored_name(v).c_str(), nv.name);
        if (order == 0) {
            v.choice = nv.choice;
            put_voter(image, i, v);
            return true;
        }
        if (order > 0 && insert_at == count) insert_at = i;
    }
    // The records are kept sorted, but a name is looked for in all of them:
    // a file written out of order never gets a second record of one user.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&nv);
    image.bytes.insert(image.bytes.begin() + image.voters + static_cast<long>(insert_at) * sizeof nv, p, p + sizeof nv);
    return true;
}

bool drop_vote(VOTEIMAGE& image, const char* name)
{
    bool dropped = false;
    // Runs backwards so that erasing a record does not shift those still to be checked.
    for (int i = voter_count(image) - 1; i >= 0; --i) {
        if (strcasecmp(stored_name(voter_at(image, i)).c_str(), name) != 0) continue;
        long at = image.voters + static_cast<long>(i) * sizeof(VOTER);
        image.bytes.erase(image.bytes.begin() + at, image.bytes.begin() + at + sizeof(VOTER));
        dropped = true;
    }
    return dropped;
}

}  // namespace

FILE* open_vote_file(const char* path)
{
    for (int i = 0; i < REOPEN_TRIES; ++i) {
        FILE* f = shared_open(path, "r+b");
        if (f == nullptr) return nullptr;
        struct stat held, now;
        if (fstat(host_stream_fd(f), &held) != 0) return f;
        // After a rename the path leads to a new inode while this handle still holds the old file;
        // equal inode and device prove that it is current.
        if (host_stat(path, &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev) return f;
        fclose(f);
    }
    return nullptr;
}

bool load_vote_image(FILE* f, VOTEIMAGE& image)
{
    if (fseek(f, 0, SEEK_END) != 0) return false;
    long size = ftell(f);
    if (size < 0 || size > MAX_VOTE_FILE || fseek(f, 0, SEEK_SET) != 0) return false;
    image.bytes.resize(static_cast<size_t>(size));
    if (fread(image.bytes.data(), 1, image.bytes.size(), f) != image.bytes.size()) return false;
    image.voters = -1;
    size_t pos = VOTE_CHOICES_OFFSET;
    // Up to 27 records are looked at, 26 choices and the terminator, and each must be complete.
    // The smallest accepted file has 351 + 71 = 422 bytes and no choices.
    for (int i = 0; i <= VOTE_MAX_CHOICES; ++i, pos += VOTE_CHOICE_SIZE) {
        if (pos + VOTE_CHOICE_SIZE > image.bytes.size()) return false;
        if (image.bytes[pos] == 0) {
            image.choices = i;
            image.voters = static_cast<long>(pos + VOTE_CHOICE_SIZE);
            break;
        }
    }
    if (image.voters < 0) return false;
    // Fixed texts always end in a NUL in memory, whatever the file held.
    image.bytes[80] = image.bytes[161] = image.bytes[242] = 0;
    for (int c = 0; c < image.choices; ++c) image.bytes[VOTE_CHOICES_OFFSET + (c + 1) * VOTE_CHOICE_SIZE - 1] = 0;
    // With 100 bytes after the terminator, two records of 37 bytes stay and 26 bytes are cut.
    image.bytes.resize(image.voters + voter_count(image) * sizeof(VOTER));
    recount(image);
    return true;
}

bool update_vote_image(VOTEIMAGE& image, const char* text, int code)
{
    bool changed = false;
    // The order of the tests gives negative codes their meaning: with four choices -4 removes the
    // last, while -5 adds one.
    if (code > 0 && code <= VOTE_MAX_CHOICES)
        changed = set_vote(image, text, code);
    else if (code == 0)
        changed = drop_vote(image, text);
    else if (code < 0 && -code <= image.choices)
        changed = remove_choice(image, -code);
    else if (code < 0)
        changed = add_choice(image, text);
    if (changed) recount(image);
    return changed;
}

bool store_vote_image(const char* path, const VOTEIMAGE& image)
{
    char tmp[DOS_PATH_SIZE];
    snprintf(tmp, sizeof tmp, "%s", path);
    char* dot = strrchr(tmp, '.');
    if (dot == nullptr || strlen(dot) != 4) return false;
    strcpy(dot, ".vt~");
    host_unlink(tmp);  // a leftover of an interrupted update; we hold the question
    int fd = host_open(tmp, O_WRONLY | O_CREAT | O_EXCL, DATA_FILE_MODE);
    if (fd < 0) return false;
    // The data is forced to disk before the rename, so the question's name never moves to a file
    // not yet fully written.
    bool ok =
        write(fd, image.bytes.data(), image.bytes.size()) == static_cast<ssize_t>(image.bytes.size()) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && host_rename(tmp, path) == 0) return true;
    host_unlink(tmp);
    return false;
}

int update_vote_file(const char* path, const char* text, int code)
{
    FILE* f = open_vote_file(path);
    if (f == nullptr) return -1;
    VOTEIMAGE image;
    int result = 0;
    if (!load_vote_image(f, image)) {
        log_error("Voting question %s is damaged; left as it is", path);
        result = -1;
    } else if (update_vote_image(image, text, code)) {
        result = 1;
        if (!store_vote_image(path, image)) {
            log_error("Unable to rewrite voting question %s", path);
            result = -1;
        }
    }
    // Closed after the rename, so a waiting node cannot read the old image in between and later
    // write it back.
    fclose(f);
    return result;
}

std::string vote_text(const VOTEIMAGE& image, long offset, size_t size)
{
    const char* p = reinterpret_cast<const char*>(image.bytes.data() + offset);
    return std::string(p, strnlen(p, size));
}

std::string vote_choice(const VOTEIMAGE& image, int n)
{
    return vote_text(image, VOTE_CHOICES_OFFSET + static_cast<long>(n - 1) * VOTE_CHOICE_SIZE, VOTE_CHOICE_SIZE);
}

uint32_t vote_counter(const VOTEIMAGE& image, int n)
{
    return get_u32(image.bytes.data() + VOTE_COUNTERS_OFFSET + 4 * n);
}

int voter_count(const VOTEIMAGE& image)
{
    return static_cast<int>((image.bytes.size() - static_cast<size_t>(image.voters)) / sizeof(VOTER));
}

VOTER voter_at(const VOTEIMAGE& image, int i)
{
    VOTER v;
    // A copy: changes to it reach the image through put_voter.
    memcpy(&v, image.bytes.data() + image.voters + static_cast<long>(i) * sizeof v, sizeof v);
    return v;
}

int find_user_vote(const VOTEIMAGE& image, const char* name)
{
    for (int i = 0; i < voter_count(image); ++i) {
        VOTER v = voter_at(image, i);
        if (strcasecmp(stored_name(v).c_str(), name) == 0) return v.choice;
    }
    return 0;
}
