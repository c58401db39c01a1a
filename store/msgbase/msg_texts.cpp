/*
 * Stores message texts at the end of an area's text file and reads them back; a text ends at the
 * first NUL that is not a colour attribute. A post, with or without hooks, holds the area, fixes
 * the number, links the reply, then appends text, header and area record in that order. Copying
 * reads the source under a view, releases it, and then holds the target. Posting and copying share
 * the same append, which updates the hold's counters as it goes.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"

namespace {

constexpr size_t READ_CHUNK = 4096;

}  // namespace

size_t find_text_end(const char* buf, size_t len, int* pending_color)
{
    int color = pending_color ? *pending_color : 0;
    for (size_t i = 0; i < len; i++) {
        if (color) {
            color = 0;  // the attribute byte, whatever its value
            continue;
        }
        // A NUL after the colour code is data: in the bytes 10h 00h 41h 00h the end is index 3. A
        // code in the last byte leaves color at 1 for the next call.
        if (buf[i] == MSGTEXT_COLOR)
            color = 1;
        else if (buf[i] == '\0') {
            if (pending_color) *pending_color = 0;
            return i;
        }
    }
    if (pending_color) *pending_color = color;
    return len;
}

int read_msg_text(const MSGAREAHOLD* hold, const MSGHDR* header, std::string* out, size_t max_len)
{
    out->clear();
    int64_t at = header->text_offset;
    if (at < 0 || at >= hold->dta_size) {
        log_error("Message area %d: message %u has its text at %lld, outside the %lld bytes of its text file",
                  hold->area, header->number, static_cast<long long>(at), static_cast<long long>(hold->dta_size));
        return MSG_BAD_FILE;
    }
    char buf[READ_CHUNK];
    int color = 0;
    // A chunk is appended before the limit is tested, so out can pass max_len by up to one chunk,
    // and the result is then MSG_BAD_FILE. color carries over, so an attribute split from its code
    // by a chunk border is still recognised.
    while (at < hold->dta_size && out->size() <= max_len) {
        size_t want = static_cast<size_t>(std::min<int64_t>(READ_CHUNK, hold->dta_size - at));
        if (!read_at(hold->dta_fd, buf, want, at)) {
            log_host_failure("read_msg_text");
            return MSG_IO_ERROR;
        }
        size_t end = find_text_end(buf, want, &color);
        out->append(buf, end);
        if (end < want) return out->size() <= max_len ? MSG_OK : MSG_BAD_FILE;
        at += static_cast<int64_t>(want);
    }
    log_error("Message area %d: the text of message %u has no end", hold->area, header->number);
    return MSG_BAD_FILE;
}

std::string make_stored_text(const char* body, size_t len)
{
    std::string out;
    out.reserve(len + 1);
    for (size_t i = 0; i < len; i++) {
        if (body[i] == MSGTEXT_COLOR) {
            if (i + 1 >= len) break;  // no attribute byte: the code is dropped
            out += body[i];
            // Code and attribute are copied together, so an attribute of 0 escapes the NUL filter
            // below.
            out += body[++i];
            continue;
        }
        if (body[i] != '\0') out += body[i];
    }
    out += '\0';
    return out;
}

int append_msg(MSGAREAHOLD* hold, MSGHDR* header, const char* body, size_t len, uint16_t* number)
{
    if (hold->record.last_number >= MSG_NUMBER_MAX || hold->header_count >= MSG_NUMBER_MAX) {
        log_error("Message area %d is full: message number %u would pass %u; the post is refused", hold->area,
                  hold->record.last_number + 1u, MSG_NUMBER_MAX);
        return MSG_REFUSED;
    }
    std::string text = make_stored_text(body, len);
    int64_t text_at = hold->dta_size;
    // The offset is stored in 32 signed bits, so the whole text must end at or below INT32_MAX.
    if (text_at > INT32_MAX - static_cast<int64_t>(text.size())) {
        log_error("Message area %d: the text file has no room for another message", hold->area);
        return MSG_REFUSED;
    }
    // The text is written before the header that points to it, so a failure here leaves the index
    // unchanged.
    if (!write_at(hold->dta_fd, text.data(), text.size(), text_at)) {
        log_host_failure("append_msg");
        return MSG_IO_ERROR;
    }
    hold->dta_size += static_cast<int64_t>(text.size());
    header->number = static_cast<uint16_t>(hold->record.last_number + 1);
    header->text_offset = static_cast<int32_t>(text_at);
    int64_t header_at = MSGHDR_FIRST_OFFSET + static_cast<int64_t>(hold->header_count) * sizeof(MSGHDR);
    if (!write_at(hold->idx_fd, header, sizeof *header, header_at)) {
        log_host_failure("append_msg");
        return MSG_IO_ERROR;
    }
    // Raised before the record is written, so that post_held can tell from the count that the
    // header reached the index even when that last write fails.
    hold->header_count++;
    hold->record.msg_count = static_cast<uint16_t>(hold->header_count);
    hold->record.last_number = header->number;
    int r = write_msg_area_record(hold);
    if (r == MSG_OK && number) *number = header->number;
    return r;
}

namespace {

int post_held(int16_t area, MSGHDR* header, const char* body, size_t len, uint16_t answered, uint16_t* number,
              const POSTHOOK* hook)
{
    MSGAREAHOLD hold;
    int r = hold_msg_area(&hold, area);
    if (r != MSG_OK) return r;
    bool numbered = hold.record.last_number < MSG_NUMBER_MAX;
    // Linking and the hook need the number before append_msg assigns it, so it is worked out here
    // the same way. In a full area both are skipped and append_msg refuses the post.
    if (numbered) header->number = static_cast<uint16_t>(hold.record.last_number + 1);
    if (answered != 0 && numbered) {
        header->reply_to = 0;
        link_reply(&hold, answered, header);
    }
    if (hook && numbered) hook->numbered(header, area, hook->ctx);
    uint32_t headers_before = hold.header_count;
    r = append_msg(&hold, header, body, len, number);
    // A header that reached the index stays (the next hold completes its
    // area record), and so do its files.
    if (hook && numbered && r != MSG_OK && hold.header_count == headers_before)
        hook->withdrawn(header, area, hook->ctx);
    release_msg_area(&hold);
    return r;
}

}  // namespace

int post_msg(int16_t area, MSGHDR* header, const char* body, size_t len, uint16_t answered, uint16_t* number)
{
    return post_held(area, header, body, len, answered, number, nullptr);
}

int post_msg_hooked(int16_t area, MSGHDR* header, const char* body, size_t len, uint16_t answered, uint16_t* number,
                    const POSTHOOK& hook)
{
    return post_held(area, header, body, len, answered, number, &hook);
}

int copy_msg_to_area(int16_t from, uint16_t number, int16_t to, uint16_t* new_number)
{
    if (from == to) return MSG_REFUSED;
    MSGAREAHOLD view;
    int r = view_msg_area(&view, from);
    if (r != MSG_OK) return r;
    MSGHDR h;
    std::string text;
    if (find_msg_header(&view, number, &h) == 0)
        r = MSG_NOT_FOUND;
    else
        r = read_msg_text(&view, &h, &text);
    // Released before the target is held: two copies in opposite directions could otherwise each
    // wait for the area the other holds.
    release_msg_area(&view);
    if (r != MSG_OK) return r;
    MSGAREAHOLD hold;
    r = hold_msg_area(&hold, to);
    if (r != MSG_OK) return r;
    // The text was read without its NUL, and append_msg adds one. It also replaces number and
    // text_offset in h and leaves the other fields alone.
    r = append_msg(&hold, &h, text.data(), text.size(), new_number);
    release_msg_area(&hold);
    return r;
}
