/*
 * Takes a message from its first prompt to the stored record, for new messages, replies and the
 * board's own notices. One POST passes through run_post, header_dialogue, edit_and_post and
 * compose_and_post in that order; each step fills in more of it, and a refusal ends the post
 * early. The header is settled before the text is written, and the text is stored before the
 * caller is credited and copies go out. The text waits in the work file msgtmp or a prepared file,
 * and attachments wait in the composing directory until storing takes them over. User, counters
 * and configuration are shared through run_state().
 */
#include "messages/posting/posting.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/areas/attachment_listing.h"
#include "messages/editor/editor.h"
#include "messages/fidonode/net_address.h"
#include "messages/posting/caller_text.h"
#include "messages/quoting/quoting.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/file_base.h"
#include "session/sacs/sacs.h"
#include "session/statscreens/stat_screens.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t NAME_CHARS = 35;
constexpr size_t SUBJECT_CHARS = 71;
constexpr size_t RECIPIENT_INPUT = 81;
constexpr size_t COPY_SACS_CHARS = 80;
// With the four characters of "Re: " this makes 70, one below SUBJECT_CHARS.
constexpr size_t REPLY_SUBJECT_KEEP = 66;
// Counts the blank after the colon too; a longer value is passed over, not cut.
constexpr size_t MSGID_VALUE_MAX = 79;
// A text longer than this is refused whole rather than cut.
constexpr size_t BODY_MAX = MESSAGE_TEXT_MAX;
// Texts of this many bytes or fewer are no message.
constexpr size_t BODY_MIN = 3;
constexpr const char* TEAR_LINE = "--- Velnor BBS\n";

// Results of ask_recipient.
constexpr int COPIES_NONE = 0;
// Chosen by one backslash before the name: the caller is asked for further names after the post.
constexpr int COPIES_ASKED = 1;
// Chosen by two backslashes: the rest of the input is a SACS string, and the users who pass it get
// the message.
constexpr int COPIES_BY_SACS = 2;

// All that one post gathers on its way. The answered pointers are borrowed from the caller of
// post_reply and must stay valid until run_post returns. The sign of mode separates replies from
// the rest, so a negative mode must never be used for a reply.
struct POST {
    int mode = POST_MODE_NEW;  // 0..999 a reply in that area
    std::string options;
    const MSGHDR* answered = nullptr;
    const char* answered_text = nullptr;
    size_t answered_len = 0;
    std::string file_path;  // the prepared file of mode -3
    int16_t area = 0;
    MSGAREA rec{};
    MSGHDR h{};
    std::string reply_msgid;
    std::string copy_sacs;
    int copies = COPIES_NONE;
    bool attached = false;  // files wait in this node's composing directory of the area

    bool reply() const { return mode >= 0; }
    bool caller_mode() const { return mode >= 0 || mode == POST_MODE_NEW; }
    // A reply is treated as having no options, whatever the string holds.
    bool has_option(const char* o) const { return !reply() && options.find(o) != std::string::npos; }
    // Points into options just behind the option's letters, or is null when absent; the pointer is
    // good only while options is unchanged.
    const char* option(const char* o) const
    {
        size_t at = reply() ? std::string::npos : options.find(o);
        return at == std::string::npos ? nullptr : options.c_str() + at + strlen(o);
    }
};

std::string field(const char* f, size_t width)
{
    char buf[256];
    get_text_field(buf, sizeof buf, f, width);
    return buf;
}
template <size_t N>
std::string field(const char (&f)[N])
{
    // The width comes from the array's type, so a record field can be passed by name alone.
    return field(f, N);
}

USERREC& user() { return run_state().session.user; }
const CONFIG& config() { return run_state().config; }
uint16_t echo_type(const MSGAREA& a) { return msg_area_echo_type(a); }
// Shifted down so that the result compares directly with the PRIV_ values; anon_type below is used
// unshifted, as the numbers 0 to 5.
uint16_t privacy(const MSGAREA& a) { return (a.flags & MSGAREA_PRIVACY_MASK) >> MSGAREA_PRIVACY_SHIFT; }
uint16_t anon_type(const MSGAREA& a) { return a.flags & MSGAREA_ANON_TYPE_MASK; }
bool real_names(const MSGAREA& a) { return (a.flags & MSGAREA_REAL_NAMES) != 0; }
bool is_guest() { return (user().flags & USERF_GUEST) != 0; }
bool call_ended() { return run_state().session.logged_off != 0; }
bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string head_of(uint16_t prompt)
{
    char head[PROMPT_LINE_SIZE];
    get_prompt_head(prompt, head);
    return head;
}

std::string read_input(int chars, bool line_feed = true)
{
    char buf[256] = {};
    // A negative length is how input_line is told to leave out the line feed, which lets the
    // caller of read_input redraw the same line.
    input_line(buf, static_cast<int16_t>(line_feed ? chars : -chars));
    return buf;
}

void print_address(const FTNADDR& a) { out_printf(" (%d:%d/%d.%d)", a.zone, a.net, a.node, a.point); }

// ---- options ------------------------------------------------------------------

// The text between an optional leading double quote and the next one: 0,
// or -1 without a closing quote. An empty value is the caller's alias.
int parse_quoted_option(const char* text, std::string& out)
{
    if (*text == '"') ++text;
    const char* end = strchr(text, '"');
    if (end == nullptr) return -1;
    out.assign(text, end);
    if (out.empty()) out = field(user().alias);
    return 0;
}

void set_field(char* f, size_t width, const std::string& text) { set_text_field(f, width, text.c_str()); }
// f must be a real array: sizeof on a pointer would give the pointer's size as the field width.
#define SET(f, text) set_field((f), sizeof(f), (text))

// ---- the texts ---------------------------------------------------------------

std::string format_msgid(const MSGHDR& h)
{
    char buf[64];
    // The date passes through uint32_t, so a negative one is not widened to sixteen digits.
    // Address 1:2/3.4 with date 255 gives " 1:2/3.4 000000ff"; the leading blank lets the value
    // stand directly behind "MSGID:".
    snprintf(buf, sizeof buf, " %d:%d/%d.%d %08lx", h.orig_addr.zone, h.orig_addr.net, h.orig_addr.node,
             h.orig_addr.point, static_cast<unsigned long>(static_cast<uint32_t>(h.date)));
    return buf;
}

// The value of the first MSGID kludge of a text (with its leading blank).
std::string find_msgid_kludge(const char* text, size_t len)
{
    size_t end = strnlen(text, len), at = 0;
    while (at < end) {
        // A colour code is stepped over together with its attribute byte, so an attribute equal to
        // LF does not end the line.
        size_t nl = at;
        while (nl < end && text[nl] != '\n') nl += text[nl] == MSGTEXT_COLOR ? 2 : 1;
        // A colour code as the last byte carries nl one past the end.
        if (nl > end) nl = end;
        std::string line(text + at, nl - at);
        at = nl + 1;
        // The comparison comes first: once it matches, the line has at least seven bytes and the
        // subtraction cannot wrap.
        if (line.compare(0, 7, "\x01MSGID:") == 0 && line.size() - 7 <= MSGID_VALUE_MAX) return line.substr(7);
    }
    return "";
}

// Control bytes of an answered header's field stay out of the text.
std::string plain(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    return out;
}

std::string reply_header_line(const MSGHDR& a)
{
    std::string form = field(config().reply_header), out;
    time_t t = a.date;
    struct tm tm {};
    localtime_r(&t, &tm);
    char date[16], tod[16];
    strftime(date, sizeof date, "%m-%d-%y", &tm);
    strftime(tod, sizeof tod, "%H:%M:%S", &tm);
    // One pass over the configured form, so a marker character inside an inserted subject or name
    // is not expanded again. With the form "# wrote:" and a sender Ann the result is "Ann wrote:".
    for (char c : form) {
        switch (c) {
        case '^': out += plain(field(a.subject)); break;
        case '#': out += plain(field(a.from)); break;
        case '@': out += plain(field(a.to)); break;
        case '`': out += date; break;
        case '~': out += tod; break;
        default: out += c;
        }
    }
    std::string line;
    line += MSGTEXT_COLOR;
    line += static_cast<char>(config().colors[COLOR_MESSAGE]);
    return line + out + "\n";
}

std::string get_origin_line(const MSGAREA& a)
{
    // The area's own line goes before the board's. A leading '@' names a file from which one line
    // is drawn; if it cannot be opened, the text is returned as it stands, '@' included.
    std::string text = field(a.origin_line);
    if (text.empty()) text = field(config().origin_line);
    if (text.empty() || text[0] != '@') return text;
    FILE* f = shared_open(text.c_str() + 1, "rt");
    if (f == nullptr) return text;
    char buf[80];
    long count = 0;
    while (fgets(buf, sizeof buf, f))
        if (strchr(buf, '\n')) ++count;
    // Only line ends are counted, so a file with a single unended line gives 0; raising it to 1
    // also keeps the modulo below from dividing by zero.
    if (count < 1) count = 1;
    // With three lines rand() % 3 gives 0 to 2, so pick is 1 to 3 and the loop below reads that
    // many lines, keeping the last.
    long pick = rand() % count + 1;
    rewind(f);
    for (long i = 0; i < pick; ++i)
        if (read_line(buf, sizeof buf, f) == nullptr) break;
    fclose(f);
    size_t n = strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    return buf;
}

bool read_file(const char* path, std::string& out)
{
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return false;
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
        // Tested after each block, so an oversized file is given up at the first block past the
        // limit rather than read to its end.
        if (out.size() > BODY_MAX) {
            ok = false;
            break;
        }
    }
    fclose(f);
    return ok;
}

std::string msgtmp_path()
{
    char path[DOS_PATH_SIZE];
    // An empty path means that none could be built; delete_msgtmp and edit_and_post test for it
    // before using the path.
    if (make_path(path, "msgtmp", DIR_TEMP) != 0) return "";
    return path;
}

void delete_msgtmp()
{
    std::string p = msgtmp_path();
    if (!p.empty()) host_unlink(p.c_str());
}

// ---- the dialogue --------------------------------------------------------------

std::string first_name_of(const MSGAREA& a, int i)
{
    // The numbers are the positions choose_from_name steps through: 3 stands for a name still to
    // be typed, and all above it for the sponsor's alias.
    switch (i) {
    case 0: return field(user().alias);
    case 1: return field(a.anon1_name);
    case 2: return field(a.anon2_name);
    case 3: return "Another alias";
    default: return field(a.sponsor_alias);
    }
}

// The blanks wipe a longer name left on the line, and the backspaces bring the cursor back behind
// the text. "Bob" at width 13 gets ten of each.
void print_padded(size_t width, const std::string& text)
{
    out_value_text(text.c_str(), -1);
    for (size_t i = text.size(); i < width; ++i) out_char(' ');
    for (size_t i = text.size(); i < width; ++i) out_char('\b');
}

// Settles the name a message is signed with, according to the area's anonymous type, its
// real-names flag and the caller's sponsor right. An empty result means no name was given or the
// call ended, and dialogue_sender then gives up the post.
std::string choose_from_name(const MSGAREA& a)
{
    const std::string head = head_of(PROMPT_MSG_FROM);
    const std::string alias = field(user().alias), real = field(user().real_name);
    if (alias.empty() || is_guest()) {
        out_printf("%s", head.c_str());
        return read_input(NAME_CHARS);
    }
    int t = anon_type(a);
    if (real_names(a)) t = 0;
    // Failing the SACS turns types 1 to 4 into 0, the caller's own name. Type 5 is left in place,
    // since its typed name is tested further down.
    if (t >= 1 && t <= 4 && !sacs_test(a.anon_sacs, 0)) t = 0;
    bool sponsor = sacs_test(a.sponsor_sacs, 0) != 0;
    if ((t != 0 || sponsor) && t < 4) print_prompt(PROMPT_MSG_FROM_INFO);
    // The head is written once: before a typed name, else with the name
    // chosen (the choice below redraws its own line).
    if (t == 5) out_printf("%s", head.c_str());
    std::string name;
    int i = 0;
    // Type 4 dictates the name and type 5 has it typed. Type 0 takes the caller's own name, except
    // for a sponsor in an area without real names, who chooses in the key loop like types 1 to 3.
    if (t == 4) {
        name = field(a.anon1_name);
    } else if (t == 5) {
        name = read_input(NAME_CHARS, false);
    } else if (t == 0 && !(sponsor && !real_names(a))) {
        name = real_names(a) ? real : alias;
    } else {
        size_t width = 13;
        // All names are measured beforehand, so each redraw covers the longest; 13 is the length
        // of "Another alias".
        for (int k = 0; k <= 4; ++k) width = std::max(width, first_name_of(a, k).size());
        for (;;) {
            out_printf("\r%s", head.c_str());
            print_padded(width, first_name_of(a, i));
            uint16_t key = get_key(0);
            if (call_ended() || key == KEY_CALL_ENDED) return "";
            key &= 0xFF;
            if (key == ' ') {
                // Empty area names are stepped over, and going past t leads a sponsor to 4 and
                // anyone else back to 0. For a sponsor with t = 1 and anon1_name set the positions
                // run 0, 1, 4, 0.
                ++i;
                if (i == 1 && field(a.anon1_name).empty()) i = 2;
                if (i == 2 && field(a.anon2_name).empty()) i = 3;
                if (i > t) i = (sponsor && i <= 4) ? 4 : 0;
                continue;
            }
            if (key != '\r') continue;
            if (i == 3) {
                out_printf("\r%s", head.c_str());
                print_padded(width, "");
                name = read_input(NAME_CHARS, false);
            } else {
                name = first_name_of(a, i);
            }
            break;
        }
    }
    // Any name other than the caller's alias or real name has to pass anon_sacs, however it was
    // chosen; on refusal the post goes on under the caller's own name.
    if ((t != 0 || i != 0) && !same(name, alias) && !same(name, real) && !name.empty()) {
        if (!sacs_test(a.anon_sacs, 1)) {
            print_prompt(PROMPT_ACCESS_DENIED);
            name = real_names(a) ? real : alias;
        }
    }
    out_printf("\r%s", head.c_str());
    char line[64];
    snprintf(line, sizeof line, "%-36s", name.c_str());
    out_value_text(line, -1);
    out_char('\n');
    return name;
}

// The first live user from the start of the user file who passes sacs and
// whose alias is not skip; the walk goes on from *index.
bool next_user_by_sacs(const std::string& sacs, long* index, USERREC* rec)
{
    RECFILE uf{};
    if (open_user_file(&uf, "rb") != REC_OK) return false;
    bool found = false;
    while (recfile_read(&uf, *index, rec) == REC_OK) {
        // Moved on before the tests, so the next call with the same index resumes behind the user
        // returned here.
        ++*index;
        if (rec->flags & USERF_DELETED) continue;
        if (sacs_test_user(sacs.c_str(), rec, 0)) {
            found = true;
            break;
        }
    }
    close_user_file(&uf);
    return found;
}

// Fills to and to_real, and for netmail the destination and its cost, and returns how copies are
// to be sent. Failure shows in an empty h.to, not in the result, so dialogue_recipient tests the
// field. A given name skips the prompt loop but passes through the same checks afterwards.
int ask_recipient(POST& p, const std::string* given)
{
    MSGAREA& a = p.rec;
    const std::string head = head_of(PROMPT_MSG_TO);
    std::string name;
    int result = COPIES_NONE;
    if (given) {
        name = *given;
    } else {
        for (;;) {
            out_printf("%s", head.c_str());
            name = read_input(RECIPIENT_INPUT, false);
            if (call_ended()) return COPIES_NONE;
            if (name.empty()) name = "All";
            if (name[0] == '?') {
                out_char('\n');
                list_users(real_names(a) ? 1 : 0);
                continue;
            }
            if (name[0] == '\\') {
                // Both backslash forms need copy_sacs, and the form by SACS is not offered in
                // netmail, where each recipient needs an address. A refused form asks again.
                bool by_sacs = name.size() > 1 && name[1] == '\\';
                if (!sacs_test(a.copy_sacs, 1) || (by_sacs && echo_type(a) == AREA_NETMAIL)) continue;
            }
            break;
        }
    }
    bool found = false;
    if (name.size() > 1 && name[0] == '\\' && name[1] == '\\') {
        p.copy_sacs = name.substr(2, COPY_SACS_CHARS);
        long index = 0;
        USERREC rec{};
        // The first user who passes becomes the recipient of the message itself;
        // send_message_copies serves the others once it is stored.
        if (!next_user_by_sacs(p.copy_sacs, &index, &rec)) return COPIES_NONE;
        name = field(rec.alias);
        found = true;
        result = COPIES_BY_SACS;
    } else if (!name.empty() && name[0] == '\\') {
        name = name.substr(1, NAME_CHARS);
        result = COPIES_ASKED;
    }
    if (echo_type(a) == AREA_LOCAL && same(name, "sysop")) name = field(config().sysop_name);
    // The visible field keeps the sponsor's alias while to_real gets the area's to_sponsor name.
    // Marking it found bypasses the user lookup, which could reject an alias that is no user.
    bool to_sponsor = !field(a.sponsor_alias).empty() && same(name, field(a.sponsor_alias));
    if (to_sponsor) {
        SET(p.h.to_real, field(a.to_sponsor));
        found = true;
    } else if (!found && !same(name, "All")) {
        char buf[USER_NAME_SIZE] = {};
        snprintf(buf, sizeof buf, "%.35s", name.c_str());
        // The lookup may write another form of the name into buf, which then replaces what was
        // typed.
        if (resolve_user_name(buf, real_names(a) ? 2 : 1)) {
            name = buf;
            found = true;
        }
    }
    if (same(name, "All")) {
        // "All" makes no sense as a private or netmail recipient, so the name is emptied and the
        // post ends. Elsewhere it cancels copies, and the spelling is made uniform, "ALL" becoming
        // "All".
        if (privacy(a) == PRIV_PRIVATE || echo_type(a) == AREA_NETMAIL)
            name.clear();
        else
            result = COPIES_NONE;
        if (!name.empty()) name = "All";
    } else if (!found && echo_type(a) == AREA_LOCAL) {
        // Only a local area insists on a user of this board; in other areas an unknown name is
        // kept as typed.
        print_prompt(PROMPT_USER_NOT_FOUND);
        name.clear();
    }
    if (name.size() > NAME_CHARS) name.resize(NAME_CHARS);
    SET(p.h.to, name);
    if (name.empty()) return COPIES_NONE;
    if (!to_sponsor) SET(p.h.to_real, name);
    if (echo_type(a) == AREA_NETMAIL) {
        p.h.dest_addr = FTNADDR{};
        uint16_t cost = 0;
        if (!lookup_net_address(&p.h.dest_addr.zone, &p.h.dest_addr.net, &p.h.dest_addr.node, &p.h.dest_addr.point,
                                &cost, NETADDR_ASK, a.anon2_name)) {
            // Emptying the field is the failure signal: without an address a netmail message has
            // no destination.
            p.h.to[0] = 0;
            return COPIES_NONE;
        }
        p.h.cost = cost;
    }
    return result;
}

void show_user_announcement(const std::string& name)
{
    USERREC rec{};
    // ann_offset is the announcement's position in the file, and 0 stands for having none.
    if (find_user_by_name(name.c_str(), &rec, USERKEY_BOTH) < 0 || rec.ann_offset == 0) return;
    char path[DOS_PATH_SIZE];
    if (make_path(path, "anns", DIR_SYSTEM) != 0) return;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return;
    // Cleared so that an abort of earlier output does not carry over into the announcement.
    out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
    if (fseek(f, static_cast<long>(rec.ann_offset), SEEK_SET) == 0) {
        const char* arg = rec.alias;
        print_prompt_data(PROMPT_VIEW_ANNOUNCEMENT, 1, &arg);
        print_msg_text(f, MSGTEXT_MESSAGE);
        pause_prompt(0);
    }
    fclose(f);
}

// 0, or -1 when a counter has met its limit (enforced only for callers).
// Every counter that applies counts this message.
int check_post_limits(const MSGHDR& h, const MSGAREA& a, bool enforce)
{
    SESSION& s = run_state().session;
    struct LIMIT {
        bool applies;
        uint16_t* count;
        int16_t limit;
        uint16_t prompt;
    };
    bool priv = (h.attr & MSGATTR_PRIVATE) != 0;
    const LIMIT limits[] = {
        {!priv, &s.pub_posts, s.pub_post_limit, PROMPT_PUB_POSTS_EXCEEDED},
        {priv, &s.prv_posts, s.prv_post_limit, PROMPT_PRV_POSTS_EXCEEDED},
        {echo_type(a) == AREA_NETMAIL, &s.net_posts, s.net_post_limit, PROMPT_NET_POSTS_EXCEEDED},
    };
    for (const LIMIT& l : limits) {
        if (!l.applies) continue;
        // A negative limit means none, and testing that first keeps the cast from turning -1 into
        // 65535. With a limit of 3 the fourth message is refused, as the count is then already 3.
        if (enforce && l.limit >= 0 && *l.count >= static_cast<uint16_t>(l.limit)) {
            print_prompt(l.prompt);
            return -1;
        }
        // Private netmail raises two counters, the private and the net one. Messages not posted by
        // a caller are counted too, but never refused.
        ++*l.count;
    }
    return 0;
}

// The subject of a reply, or the one the options or the caller give.
int dialogue_subject(POST& p, int change)
{
    // Only the first round takes over the answered subject; a reply whose title is being changed
    // is asked like a new message. A subject that already starts with "Re: " in any case gets no
    // second prefix.
    if (p.reply() && change == 0) {
        std::string s = field(p.answered->subject);
        if (strncasecmp(s.c_str(), "Re: ", 4) != 0) s = "Re: " + s.substr(0, REPLY_SUBJECT_KEEP);
        SET(p.h.subject, s);
        out_printf("\n%s", head_of(PROMPT_MSG_TITLE).c_str());
        out_value_text(p.h.subject, -1);
        out_char('\n');
        return 0;
    }
    const char* given = change == 0 ? p.option("/S") : nullptr;
    if (given) {
        std::string s;
        if (parse_quoted_option(given, s) != 0) return POST_EMPTY_FIELD;
        SET(p.h.subject, s);
    } else {
        ask_subject(&p.h);
    }
    return p.h.subject[0] ? 0 : POST_EMPTY_FIELD;
}

int dialogue_sender(POST& p)
{
    if (!p.caller_mode()) {
        SET(p.h.from, field(config().board_name));
        SET(p.h.from_real, field(config().board_name));
        return 0;
    }
    std::string name = choose_from_name(p.rec);
    if (name.empty()) return POST_EMPTY_FIELD;
    SET(p.h.from, name);
    std::string real = field(user().real_name);
    // from_real stays one of the caller's own two names even when from is an anonymous one: the
    // real name if that was used, else the alias.
    SET(p.h.from_real, same(name, real) ? real : field(user().alias));
    return 0;
}

int dialogue_recipient(POST& p, int change)
{
    const std::string head = head_of(PROMPT_MSG_TO);
    // Areas open only to "All" fix the recipient and take the private flag away, whichever part is
    // being changed.
    if (privacy(p.rec) == PRIV_TO_ALL) {
        p.h.attr &= static_cast<uint16_t>(~MSGATTR_PRIVATE);
        SET(p.h.to, std::string("All"));
        SET(p.h.to_real, std::string("All"));
    } else if (p.reply() && change == 0) {
        if (p.rec.flags & MSGAREA_REPLY_TO_ALL) {
            SET(p.h.to, std::string("All"));
            SET(p.h.to_real, std::string("All"));
        } else {
            // Both fields are taken whole, so a reply to an anonymous sender shows the anonymous
            // name while to_real still says whom it reaches.
            memcpy(p.h.to, p.answered->from, sizeof p.h.to);
            memcpy(p.h.to_real, p.answered->from_real, sizeof p.h.to_real);
        }
    } else if (change == 0 && p.option("/T")) {
        std::string name;
        if (parse_quoted_option(p.option("/T"), name) != 0) return POST_REFUSED;
        p.copies = ask_recipient(p, &name);
    } else if (change == 0 || change == 3) {
        p.copies = ask_recipient(p, nullptr);
    }
    if (p.h.to[0] == 0) return POST_EMPTY_FIELD;
    // Changing the title or the sender must not ask about privacy or look up an address again.
    if (change != 0 && change != 3) return 0;
    if (p.caller_mode()) {
        out_printf("\r%s", head.c_str());
        out_value_text(p.h.to, -1);
        if (p.mode == POST_MODE_NEW && echo_type(p.rec) == AREA_NETMAIL) print_address(p.h.dest_addr);
        out_char('\n');
    }
    if (!same(field(p.h.to), "All")) {
        // Where privacy is optional, only a caller passing private_sacs is asked; an area that is
        // private throughout sets the flag without a question. "All" gets neither.
        if (privacy(p.rec) == PRIV_ANY && p.caller_mode() && sacs_test(p.rec.private_sacs, 0)) {
            print_prompt(PROMPT_MSG_HALF_PRIVATE);
            if (prompt_yes_no(PROMPT_MSG_ASK_PRIVATE, 0) == 1) p.h.attr |= MSGATTR_PRIVATE;
        } else if (privacy(p.rec) == PRIV_PRIVATE) {
            if (p.caller_mode()) {
                print_prompt(PROMPT_MSG_HALF_PRIVATE);
                print_prompt(PROMPT_MSG_IS_PRIVATE);
            }
            p.h.attr |= MSGATTR_PRIVATE;
        }
    }
    if (p.reply() && echo_type(p.rec) == AREA_NETMAIL) {
        // The reply goes back to where the answered message came from; NETADDR_GIVEN replaces the
        // question for an address that ask_recipient puts.
        p.h.dest_addr = p.answered->orig_addr;
        uint16_t cost = 0;
        if (!lookup_net_address(&p.h.dest_addr.zone, &p.h.dest_addr.net, &p.h.dest_addr.node, &p.h.dest_addr.point,
                                &cost, NETADDR_GIVEN, p.rec.anon2_name))
            return POST_EMPTY_FIELD;
        p.h.cost = cost;
        out_printf("\r%s", head.c_str());
        out_value_text(p.h.to, -1);
        print_address(p.h.dest_addr);
        out_char('\n');
        if (p.h.attr & MSGATTR_PRIVATE) {
            print_prompt(PROMPT_MSG_HALF_PRIVATE);
            print_prompt(PROMPT_MSG_IS_PRIVATE);
        }
    }
    return 0;
}

// The first round, with change 0, goes through subject, sender and recipient; later rounds redo
// the one numbered 1 to 3. Returns 0 once the header stands, or else the code of the step that
// failed, which run_post passes on.
int header_dialogue(POST& p)
{
    int change = 0;
    for (;;) {
        if (change == 0 || change == 1)
            if (int r = dialogue_subject(p, change)) return r;
        if (change == 0 || change == 2)
            if (int r = dialogue_sender(p)) return r;
        if (int r = dialogue_recipient(p, change)) return r;
        if (call_ended()) return POST_REFUSED;
        if (!p.caller_mode()) return 0;
        if (!p.reply() && p.has_option("/C")) return 0;
        if (prompt_yes_no(PROMPT_POST_CHG_ANYTHING, 2) != 1) return call_ended() ? POST_REFUSED : 0;
        print_prompt(PROMPT_CHANGE_WHAT);
        uint16_t key = 0;
        // Other keys are ignored without echo; Enter leaves the header as it is.
        for (;;) {
            key = get_key(0);
            if (call_ended() || key == KEY_CALL_ENDED) return POST_REFUSED;
            key &= 0xFF;
            if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 'a' + 'A');
            if ((key >= '1' && key <= '3') || key == '\r') break;
        }
        out_printf("%c\n", key == '\r' ? ' ' : key);
        if (key == '\r') return 0;
        change = key - '0';
    }
}

// ---- writing -------------------------------------------------------------------

void credit_caller(const POST& p, const MSGHDR& h)
{
    USERREC& u = user();
    if (echo_type(p.rec) == AREA_NETMAIL) u.net_credit -= h.cost;
    // post_credit is read as signed before it is added: a stored 0xFFFB is -5 and, added in 32-bit
    // arithmetic, takes 5 away.
    u.money += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(p.rec.post_credit)));
}

// Where a message's files come from: this node's composing directory
// (number 0), or the stored message of that number whose copy this is.
struct FILESOURCE {
    int netmail;
    uint16_t number;
};

// The files become the message's own while the area is held, so the
// header is written already knowing where its files are, and a message
// that could not be stored takes its files with it. A directory that has
// the new number's name already was left by a post cut short: no stored
// message has that number yet, so it is nobody's.
void take_attachments(MSGHDR* header, int16_t area, void* ctx)
{
    const FILESOURCE& source = *static_cast<const FILESOURCE*>(ctx);
    delete_msg_attachments(header->number, area);
    // Number 0 moves the files, as the composing directory is no longer needed; a stored message
    // keeps its files, so those are copied.
    if (source.number == 0)
        move_compose_attachments(header, area, source.netmail);
    else
        copy_msg_attachments(header, area, source.number, source.netmail);
}

void drop_attachments(const MSGHDR* header, int16_t area, void*) { delete_msg_attachments(header->number, area); }

int store_message(const POST& p, MSGHDR* h, const std::string& text, uint16_t answered, uint16_t* number,
                  uint16_t files_of)
{
    if (!p.attached) return post_msg(p.area, h, text.data(), text.size(), answered, number);
    FILESOURCE source = {.netmail = echo_type(p.rec) == AREA_NETMAIL ? 1 : 0, .number = files_of};
    // The hook points at source on this stack frame, so it is good only for the duration of the
    // call below.
    const POSTHOOK hook = {.numbered = take_attachments, .withdrawn = drop_attachments, .ctx = &source};
    return post_msg_hooked(p.area, h, text.data(), text.size(), answered, number, hook);
}

// One more copy of the text under its own hold of the area, so that its
// number is the one the area record gives out at that moment.
int append_copy(POST& p, MSGHDR h, const std::string& text)
{
    h.date += 1;
    h.number = 0;
    // A copy takes no part in the reply chain, so the links of the first message must not come
    // along with its header.
    h.next_reply = h.reply_to = h.first_reply = 0;
    uint16_t number = 0;
    // Each copy carries copies of the first message's files in a directory
    // of its own: deleting one message never takes another's files.
    if (store_message(p, &h, text, 0, &number, p.h.number) != MSG_OK) return -1;
    if (echo_type(p.rec) == AREA_ECHOMAIL || echo_type(p.rec) == AREA_NETMAIL) append_echoinfo(p.area, number);
    // Hands the new date back so that the next copy starts from it: a message dated 1000 gets
    // copies dated 1001, 1002 and so on.
    p.h.date = h.date;
    return 0;
}

void send_message_copies(POST& p, const std::string& text)
{
    MSGHDR h = p.h;
    if (p.copies == COPIES_ASKED) {
        // Runs until an empty name, the end of the call or a copy that cannot be stored. A name
        // that is too long or unknown, or an address not found, merely asks again.
        for (;;) {
            print_prompt(PROMPT_SEND_COPIES);
            std::string name = read_input(COPY_SACS_CHARS);
            if (name.empty() || call_ended()) return;
            if (echo_type(p.rec) == AREA_NETMAIL) {
                uint16_t cost = 0;
                if (!lookup_net_address(&h.dest_addr.zone, &h.dest_addr.net, &h.dest_addr.node, &h.dest_addr.point,
                                        &cost, NETADDR_ASK, p.rec.anon2_name))
                    continue;
                h.cost = cost;
            }
            char buf[USER_NAME_SIZE] = {};
            if (name.size() > NAME_CHARS) continue;
            snprintf(buf, sizeof buf, "%s", name.c_str());
            if (!match_user_name(buf, real_names(p.rec) ? USERKEY_REAL_NAME : USERKEY_ALIAS)) continue;
            SET(h.to, std::string(buf));
            SET(h.to_real, std::string(buf));
            h.date = p.h.date;
            if (append_copy(p, h, text) != 0) return;
            // credit_caller charged the first message only, so each netmail copy is charged here
            // once it is stored.
            if (echo_type(p.rec) == AREA_NETMAIL) user().net_credit -= h.cost;
        }
    }
    if (p.copies == COPIES_BY_SACS) {
        long index = 0;
        USERREC rec{};
        while (next_user_by_sacs(p.copy_sacs, &index, &rec)) {
            // h.to starts as the recipient of the first message, whom this walk from index 0 meets
            // again and must not serve twice.
            if (same(field(rec.alias), field(h.to))) continue;
            SET(h.to, field(rec.alias));
            SET(h.to_real, field(rec.alias));
            h.date = p.h.date;
            if (append_copy(p, h, text) != 0) return;
        }
    }
}

int compose_and_post(POST& p)
{
    std::string body;
    bool body_read =
        p.mode == POST_MODE_FILE ? read_file(p.file_path.c_str(), body) : read_file(msgtmp_path().c_str(), body);
    if (!body_read) {
        log_error("Message text of %zu bytes or more refused (area %d)", body.size(), p.area);
        if (p.caller_mode()) out_printf("\nThe message is too long to post; your text stays in the work file.\n");
        return POST_REFUSED;
    }
    // Done before the kludge lines are put in front, because cleaning would strip the 01h byte
    // they start with. Texts of the board's own are left as they are.
    if (p.caller_mode()) clean_caller_text(body);
    // Measured after cleaning, so a text made up of control bytes alone counts as empty.
    if (body.size() <= BODY_MIN) {
        if (p.mode != POST_MODE_FILE) delete_msgtmp();
        return POST_REFUSED;
    }
    // The date and the origin address must be final by now, as the id is built from them.
    std::string text = "\x01MSGID:" + format_msgid(p.h) + "\n";
    if (p.reply() && !p.reply_msgid.empty()) text += "\x01REPLY:" + p.reply_msgid + "\n";
    // The line naming the answered message is added only if that message was addressed to someone
    // other than the caller.
    if (p.reply() && !same(field(p.answered->to), field(user().alias)) &&
        !same(field(p.answered->to), field(user().real_name)))
        text += reply_header_line(*p.answered);
    // A message from a caller who did not log on (the feedback after wrong
    // passwords) carries the name it was written under, unproven.
    if (p.caller_mode() && p.has_option("/U"))
        text += "* The sender of this message did not give the password for " + field(user().alias) +
                ": it may not be from " + field(user().alias) + ".\n";
    text += body;
    // text already begins with the MSGID line, so back() has a byte to look at. The line end keeps
    // the tear line from running on from the body.
    if (text.back() != '\n') text += '\n';
    if (echo_type(p.rec) == AREA_ECHOMAIL) {
        char origin[128];
        snprintf(origin, sizeof origin, " * Origin: %s (%d:%d/%d.%d)\n", get_origin_line(p.rec).c_str(),
                 p.h.orig_addr.zone, p.h.orig_addr.net, p.h.orig_addr.node, p.h.orig_addr.point);
        text += TEAR_LINE;
        text += origin;
    }
    // Set before storing, since the header goes to disk with the text.
    if (p.caller_mode() && (is_guest() || sacs_test(p.rec.invalid_sacs, 0))) p.h.status |= MSGSTATUS_UNVALIDATED;
    uint16_t answered = 0;
    // A private reply is stored with 0, so no link to the message it answers is asked for.
    if (p.reply() && !(p.h.attr & MSGATTR_PRIVATE) && p.answered->number != 0) answered = p.answered->number;
    uint16_t number = 0;
    // msgtmp stays until the text is on disk: a failed post loses nothing.
    if (store_message(p, &p.h, text, answered, &number, 0) != MSG_OK) {
        log_error("Unable to access msgbase#%u", static_cast<unsigned>(p.area));
        return POST_REFUSED;
    }
    // Needed before the copies go out: append_copy takes the files from the message of this
    // number.
    p.h.number = number;
    if (p.mode != POST_MODE_FILE) delete_msgtmp();
    // The board's own messages are no post of the caller's: the notice of
    // wrong passwords is posted while nobody is logged on to that account,
    // and its record must not be written from the session.
    if (p.caller_mode()) {
        credit_caller(p, p.h);
        // Copies are sent for private messages only, and only public ones raise the user's post
        // count. Both come before save_user, so one save covers the charges for the copies as
        // well.
        if ((p.h.attr & MSGATTR_PRIVATE) && p.copies != COPIES_NONE) send_message_copies(p, text);
        if (!(p.h.attr & MSGATTR_PRIVATE)) ++user().posts;
        save_user(0);
        run_state().session.mode |= MODE_POSTED;
    }
    ++run_state().sysstat.posts_today;
    if (echo_type(p.rec) == AREA_ECHOMAIL || echo_type(p.rec) == AREA_NETMAIL) append_echoinfo(p.area, number);
    file_base().clear_temp_dir();
    if (p.caller_mode()) {
        log_caller("Posted %s on %s", field(p.h.subject).c_str(), field(p.rec.name).c_str());
        const char* arg = p.rec.name;
        print_prompt_data(PROMPT_MSG_POSTED, 1, &arg);
    }
    return POST_DONE;
}

// Files for the message, for a caller who is not a guest and passes the
// area's attach SACS. The composing directory is emptied first: files a
// post cut short left there belong to no message of this caller.
void offer_attachments(POST& p)
{
    if (!p.caller_mode() || is_guest()) return;
    if (prompt_yes_no_sacs(PROMPT_ATTACH_FILES, p.rec.attach_sacs, 2) != 1) return;
    delete_compose_attachments(p.area);
    attach_files(&p.h, p.area);
    // attach_files reports through the header flag; attached then decides whether storing uses the
    // hook and whether run_post cleans up.
    p.attached = (p.h.attr & MSGATTR_FILE_ATTACHED) != 0;
}

int edit_and_post(POST& p);

// Settles the area and the mode before anything is asked, since access, privacy and the address
// all depend on the area's record. Limits wait until the header is complete: whether a message is
// private decides which counter applies.
int run_post(POST& p)
{
    char drive = config().msgbase_dir[0];
    if (is_disk_low(drive)) {
        print_prompt(PROMPT_DISK_FULL);
        return POST_REFUSED;
    }
    set_activity(ACT_POST_MSG);
    if (p.reply() && p.answered_text) p.reply_msgid = find_msgid_kludge(p.answered_text, p.answered_len);
    int area = run_state().session.msg_area;
    if (p.reply()) {
        area = p.mode;
    } else if (const char* a = p.option("/A")) {
        char* end = nullptr;
        long n = strtol(a, &end, 10);
        // An "/A" without a number, or with a negative one, leaves the session's current area in
        // place; one that is too large is refused below.
        if (end != a && n >= 0) area = static_cast<int>(n);
    }
    if (area < 0 || area > MSG_AREA_MAX) return POST_REFUSED;
    p.area = static_cast<int16_t>(area);
    if (read_msg_area(&p.rec, p.area) != 0) {
        log_error("Unable to access msgbase#%u", static_cast<unsigned>(area));
        return POST_REFUSED;
    }
    if (p.mode == POST_MODE_NEW && p.option("/P")) {
        // From here on caller_mode() is false, so the access test, the questions, the editor and
        // the credit are all passed over, and the board's name becomes the sender.
        p.mode = POST_MODE_FILE;
        char path[DOS_PATH_SIZE];
        if (resolve_path(p.option("/P"), path, DIR_SCREENS) != 0) return POST_REFUSED;
        p.file_path = path;
    }
    if (p.caller_mode() && !sacs_test(p.rec.post_sacs, 1)) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return POST_REFUSED;
    }
    p.h = MSGHDR{};
    // An area without an address of its own, shown by zone 0, uses the board's.
    if (p.rec.origin_addr.zone != 0) {
        p.h.orig_addr = p.rec.origin_addr;
    } else {
        const int16_t* f = config().fido_address;
        p.h.orig_addr = FTNADDR{f[0], f[1], f[2], f[3]};
    }
    if (int r = header_dialogue(p)) return r;
    if (check_post_limits(p.h, p.rec, p.caller_mode()) != 0) return POST_REFUSED;
    offer_attachments(p);
    int r = edit_and_post(p);
    // Whatever did not become a message leaves no files behind.
    if (r != POST_DONE && p.attached) delete_compose_attachments(p.area);
    return r;
}

int edit_and_post(POST& p)
{
    p.h.date = static_cast<int32_t>(host_now());
    p.h.attr |= MSGATTR_LOCAL;
    if (echo_type(p.rec) == AREA_NETMAIL && p.caller_mode()) {
        // 1 sets the flag outright, 2 leaves it to the caller and other values do nothing.
        int kill = (p.rec.flags & MSGAREA_AUTO_KILL_SENT_MASK) >> MSGAREA_AUTO_KILL_SENT_SHIFT;
        if (kill == 1 || (kill == 2 && prompt_yes_no(PROMPT_KILL_SENT, 2) == 1)) p.h.attr |= MSGATTR_KILL_SENT;
        // Attached files in an area with this flag set the crash bit without a question; otherwise
        // the caller is asked, subject to crash_sacs.
        if ((p.h.attr & MSGATTR_FILE_ATTACHED) && (p.rec.flags & MSGAREA_ATTACH_CRASH))
            p.h.attr |= MSGATTR_CRASH;
        else if (prompt_yes_no_sacs(PROMPT_SET_CRASH_BIT, p.rec.crash_sacs, 2) == 1)
            p.h.attr |= MSGATTR_CRASH;
    }
    // The two names differ for a sponsor's alias or an anonymous sender being answered; showing an
    // announcement then would give away who is behind the name.
    if (!p.has_option("/N") && strcmp(p.h.to, p.h.to_real) == 0 && !same(field(p.h.to), "All") &&
        p.mode != POST_MODE_SYSTEM)
        show_user_announcement(field(p.h.to));
    if (p.caller_mode()) {
        if (p.answered_text) {
            if (prompt_yes_no(PROMPT_QUOTE_MSG_TEXT, 1) == 1)
                quote_message(p.answered_text, p.answered_len, p.answered->from);
            else
                delete_msgtmp();
        }
        int flags = 0;
        if (real_names(p.rec)) flags |= EDITF_REAL_NAME_SIG;
        if (((p.rec.text_flags & MSGAREA_STRIP_COLOR_MASK) >> 4) == 1) flags |= EDITF_DROP_COLORS;
        if (p.rec.text_flags & MSGAREA_STRIP_HIBITS_MASK) flags |= EDITF_SEVEN_BIT;
        if (p.has_option("/F")) flags |= EDITF_NO_ABORT;
        if (edit_message_file(flags) != EDIT_SAVED) {
            delete_msgtmp();
            return POST_REFUSED;
        }
    }
    std::string path = p.mode == POST_MODE_FILE ? p.file_path : msgtmp_path();
    // Opened only to see that it is there: a missing text gets its own result here, where
    // compose_and_post would take the failed read for a text that is too long.
    FILE* f = path.empty() ? nullptr : shared_open(path.c_str(), "rb");
    if (f == nullptr) return POST_NO_TEXT;
    fclose(f);
    return compose_and_post(p);
}

}  // namespace

void ask_subject(MSGHDR* header)
{
    print_prompt(PROMPT_MSG_TITLE);
    SET(header->subject, read_input(SUBJECT_CHARS));
}

int post_message(const char* options, int mode)
{
    POST p;
    // Any mode but the system one becomes a new message, so a caller of this function reaches the
    // prepared-file mode only through the "/P" option.
    p.mode = mode == POST_MODE_SYSTEM ? POST_MODE_SYSTEM : POST_MODE_NEW;
    p.options = options ? options : "";
    return run_post(p);
}

// The area number doubles as the mode, which is why it must not be negative. A null text is
// allowed: there is then no quoting and no REPLY line. answered and text are used only until this
// call returns.
int post_reply(int16_t area, const MSGHDR& answered, const char* text, size_t len)
{
    if (area < 0 || area > MSG_AREA_MAX) return POST_REFUSED;
    POST p;
    p.mode = area;
    p.answered = &answered;
    p.answered_text = text;
    p.answered_len = text ? len : 0;
    return run_post(p);
}

int post_message_command(MENUCMD* command)
{
    post_message(command->data, POST_MODE_NEW);
    return FEATURE_DONE;
}

int rebuild_echoinfo_command(MENUCMD*)
{
    if (rebuild_echoinfo() == 0) log_caller("Rebuilt the export list");
    return FEATURE_DONE;
}
