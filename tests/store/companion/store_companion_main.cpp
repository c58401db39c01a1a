// store_companion: a program of the data tree alone, linked as the
// companion programs are (the libraries of store/ and what lies below
// them). It finds CONFIG.DAT the way they do and works on the board's
// message base and user file, also while nodes run on the same tree.
//
//   store_companion [-c CONFIG] [-n NODE] COMMAND [ARGUMENT ...]
//
// CONFIG.DAT is -c (a DOS path, or a host path below a mapped drive), else
// the first word of VLNRRUN ("C:\CONFIG.DAT 2", as a node hands it to its
// doors), else CONFIG.DAT of the current directory; drive letters map to
// host directories through VLNR_ROOT. The node is -n, else the second word
// of VLNRRUN, else 0.
//
// Each command prints what it did or found, one tab-separated line per
// item, and ends with 0, or 1 when it could not be done:
//   config                              board  sysop  system  msgbase  node
//   create-area AREA NAME [local|echo|net]
//                                       a new message area and its index entry
//   post AREA FROM TO SUBJECT TEXT      a message with its MSGID (echo and
//                                       net areas: onto the export list)
//   reply AREA NUMBER FROM SUBJECT TEXT a reply carrying the MSGID of message
//                                       NUMBER in a REPLY line, not linked yet
//   delete AREA NUMBER                  the message marked deleted
//   relink AREA                         the replies linked by MSGID and REPLY
//   pack [AREA]                         one area packed (forced), or every
//                                       area and the export list rebuilt
//   headers AREA                        the area's messages and their links
//   lastread AREA                       each user's last-read record
//   exports                             the entries of the export list
//   user NAME                           the user of that alias or real name
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/packing.h"
#include "store/records/config_file.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"
#include "store/relink/relink.h"
#include "store/users/users.h"

namespace {

// Where the program's CONFIG.DAT and node number came from.
struct RUNPLACE {
    std::string config_path;  // DOS form
    int node = 0;
};

// A field of a record as a string, whatever its bytes.
template <size_t N>
std::string text_of(const char (&field)[N])
{
    return std::string(field, text_field_length(field));
}

int fail(const char* format, const char* what)
{
    std::fprintf(stderr, "store_companion: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    return 1;
}

bool parse_number(const char* text, long low, long high, long* out)
{
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high) return false;
    *out = n;
    return true;
}

bool parse_area(const char* text, int16_t* area)
{
    long n = 0;
    if (!parse_number(text, 0, MSG_AREA_MAX, &n)) return false;
    *area = static_cast<int16_t>(n);
    return true;
}

// VLNRRUN "<config path> <node>".
void take_vlnrrun(RUNPLACE* place, bool want_path, bool want_node)
{
    const char* v = std::getenv("VLNRRUN");
    if (v == nullptr) return;
    const char* blank = std::strchr(v, ' ');
    if (blank == nullptr) return;
    if (want_path) place->config_path.assign(v, static_cast<size_t>(blank - v));
    if (want_node) place->node = std::atoi(blank + 1);
}

// The configuration and the node into the program's run state.
int load_board(const RUNPLACE& place)
{
    RUNSTATE& rs = run_state();
    size_t length = 0;
    int rc = load_config(place.config_path.c_str(), rs.config, CONFIG_RULE_STRICT, nullptr, &length);
    if (rc != REC_OK) {
        char text[200];
        format_config_error(rc, place.config_path.c_str(), length, text, sizeof text);
        return fail("%s", text);
    }
    set_text_field(rs.runopts.config_path, place.config_path.c_str());
    rs.node_number = static_cast<int16_t>(place.node);
    share_run_state();
    return 0;
}

// ---- the commands ------------------------------------------------------------------

int show_config(char**)
{
    const RUNSTATE& rs = run_state();
    std::printf("board\t%s\n", text_of(rs.config.board_name).c_str());
    std::printf("sysop\t%s\n", text_of(rs.config.sysop_name).c_str());
    std::printf("system\t%s\n", text_of(rs.config.system_dir).c_str());
    std::printf("msgbase\t%s\n", text_of(rs.config.msgbase_dir).c_str());
    std::printf("node\t%d\n", rs.node_number);
    return 0;
}

int create_area(char** args)
{
    int16_t area = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    uint16_t type = AREA_LOCAL;
    if (args[2] != nullptr) {
        if (std::strcmp(args[2], "echo") == 0)
            type = AREA_ECHOMAIL;
        else if (std::strcmp(args[2], "net") == 0)
            type = AREA_NETMAIL;
        else if (std::strcmp(args[2], "local") != 0)
            return fail("no area type: %s", args[2]);
    }
    MSGAREA rec{};
    init_msg_area(&rec, area, 0);
    set_text_field(rec.name, args[1]);
    rec.flags = static_cast<uint16_t>((rec.flags & ~MSGAREA_ECHO_TYPE_MASK) | type << MSGAREA_ECHO_TYPE_SHIFT);
    const int16_t* fido = run_state().config.fido_address;
    rec.origin_addr = FTNADDR{fido[0], fido[1], fido[2], fido[3]};
    if (create_msg_area(area, &rec) != MSG_OK) return fail("message area %s was not made", args[0]);
    if (update_area_index(&rec, AREA_KIND_MSG, area) != 0) return fail("index.msg does not name area %s", args[0]);
    std::printf("created\t%d\t%s\t%s\n", area, text_of(rec.name).c_str(),
                type == AREA_ECHOMAIL  ? "echo"
                : type == AREA_NETMAIL ? "net"
                                       : "local");
    return 0;
}

// The MSGID kludge of the message, or empty.
std::string find_msgid(int16_t area, uint16_t number)
{
    MSGAREAHOLD view;
    if (view_msg_area(&view, area) != MSG_OK) return "";
    MSGHDR h{};
    std::string text, msgid;
    if (find_msg_header(&view, number, &h) != 0 && read_msg_text(&view, &h, &text) == MSG_OK) {
        for_each_leading_kludge(text, [&](std::string_view kludge) {
            std::string_view v = kludge_value(kludge, "MSGID:");
            if (msgid.empty() && !v.empty()) msgid = std::string(v);
        });
    }
    release_msg_area(&view);
    return msgid;
}

// Posts a message of this program in the area; reply_msgid (not empty)
// goes into a REPLY line. The message is not linked to anything.
int post_in_area(int16_t area, const char* from, const char* to, const char* subject, const char* body,
                 const std::string& reply_msgid)
{
    MSGAREA rec{};
    if (read_msg_area(&rec, area) != 0) return fail("message area %s cannot be read", std::to_string(area).c_str());
    MSGHDR h{};
    set_text_field(h.subject, subject);
    set_text_field(h.from, from);
    set_text_field(h.from_real, from);
    set_text_field(h.to, to);
    set_text_field(h.to_real, to);
    h.date = static_cast<int32_t>(host_now());
    h.orig_addr = rec.origin_addr;
    h.attr = MSGATTR_LOCAL;
    // The serial only has to differ from every other message's of the
    // address: the time and the number the message is about to get.
    char msgid[64];
    std::snprintf(msgid, sizeof msgid, " %d:%d/%d.%d %08x", rec.origin_addr.zone, rec.origin_addr.net,
                  rec.origin_addr.node, rec.origin_addr.point,
                  static_cast<unsigned>(h.date) ^ (static_cast<unsigned>(area) << 16 | (rec.last_number + 1u)));
    std::string text = "\x01MSGID:" + std::string(msgid) + "\n";
    if (!reply_msgid.empty()) text += "\x01REPLY:" + reply_msgid + "\n";
    text += std::string(body) + "\n";
    uint16_t number = 0;
    if (post_msg(area, &h, text.data(), text.size(), 0, &number) != MSG_OK)
        return fail("the message was not posted in area %s", std::to_string(area).c_str());
    uint16_t type = msg_area_echo_type(rec);
    if (type == AREA_ECHOMAIL || type == AREA_NETMAIL) append_echoinfo(area, number);
    std::printf("posted\t%d\t%u\t%s\n", area, number, msgid + 1);
    return 0;
}

int post_message(char** args)
{
    int16_t area = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    return post_in_area(area, args[1], args[2], args[3], args[4], "");
}

int post_reply(char** args)
{
    int16_t area = 0;
    long number = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    if (!parse_number(args[1], 1, MSG_NUMBER_MAX, &number)) return fail("no message number: %s", args[1]);
    MSGAREAHOLD view;
    if (view_msg_area(&view, area) != MSG_OK) return fail("message area %s cannot be read", args[0]);
    MSGHDR answered{};
    bool found = find_msg_header(&view, static_cast<uint16_t>(number), &answered) != 0;
    release_msg_area(&view);
    if (!found) return fail("there is no message %s", args[1]);
    std::string msgid = find_msgid(area, static_cast<uint16_t>(number));
    if (msgid.empty()) return fail("message %s has no MSGID", args[1]);
    return post_in_area(area, args[2], text_of(answered.from).c_str(), args[3], args[4], msgid);
}

int delete_message(char** args)
{
    int16_t area = 0;
    long number = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    if (!parse_number(args[1], 1, MSG_NUMBER_MAX, &number)) return fail("no message number: %s", args[1]);
    MSGAREAHOLD hold;
    if (hold_msg_area(&hold, area) != MSG_OK) return fail("message area %s cannot be held", args[0]);
    MSGHDR h{};
    long at = find_msg_header(&hold, static_cast<uint16_t>(number), &h);
    int rc = MSG_NOT_FOUND;
    if (at != 0) {
        h.status |= MSGSTATUS_DELETED;
        rc = write_msg_header(&hold, static_cast<uint32_t>((at - MSGHDR_FIRST_OFFSET) / sizeof(MSGHDR)), &h);
    }
    release_msg_area(&hold);
    if (rc != MSG_OK) return fail("message %s was not deleted", args[1]);
    std::printf("deleted\t%d\t%ld\n", area, number);
    return 0;
}

int relink_area(char** args)
{
    int16_t area = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    int linked = relink_replies(area);
    if (linked < 0) return fail("the replies of area %s were not relinked", args[0]);
    std::printf("relinked\t%d\t%d\n", area, linked);
    return 0;
}

int pack_areas(char** args)
{
    if (args[0] != nullptr) {
        int16_t area = 0;
        if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
        PACKSTATS stats{};
        if (pack_msg_area(area, 1, &stats) != MSG_OK) return fail("message area %s was not packed", args[0]);
        std::printf("packed\t%d\t%u\t%u\n", area, stats.kept, stats.removed);
        return 0;
    }
    pack_msg_bases();
    std::vector<AREAIDX> entries;
    if (load_area_index(AREA_KIND_MSG, &entries) != AREAIDX_OK) return fail("%s", "index.msg cannot be read");
    for (const AREAIDX& e : entries) {
        MSGAREA rec{};
        if (read_msg_area(&rec, e.area) == 0)
            std::printf("area\t%d\t%s\t%u\t%u\n", e.area, text_of(rec.name).c_str(), rec.msg_count, rec.last_number);
    }
    return 0;
}

int list_headers(char** args)
{
    int16_t area = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    MSGAREAHOLD view;
    if (view_msg_area(&view, area) != MSG_OK) return fail("message area %s cannot be read", args[0]);
    std::printf("area\t%d\t%s\t%u\t%u\n", area, text_of(view.record.name).c_str(), view.record.msg_count,
                view.record.last_number);
    for (uint32_t slot = 0; slot < view.header_count; slot++) {
        MSGHDR h{};
        if (read_msg_header(&view, slot, &h) != MSG_OK) break;
        std::printf("message\t%u\t%s\t%s\t%s\treply_to=%u\tfirst_reply=%u\tnext_reply=%u\t%s\n", h.number,
                    text_of(h.from).c_str(), text_of(h.to).c_str(), text_of(h.subject).c_str(), h.reply_to,
                    h.first_reply, h.next_reply, (h.status & MSGSTATUS_DELETED) ? "deleted" : "kept");
    }
    release_msg_area(&view);
    return 0;
}

int list_lastreads(char** args)
{
    int16_t area = 0;
    if (!parse_area(args[0], &area)) return fail("no area number: %s", args[0]);
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return fail("%s", "the user file cannot be read");
    long count = recfile_count(&uf);
    for (long i = 0; i < count; i++) {
        USERREC u{};
        if (recfile_read(&uf, i, &u) != REC_OK) break;
        uint16_t last = 0;
        uint8_t flags = 0;
        get_lastread(area, &last, &flags, u.user_number);
        std::printf("lastread\t%d\t%u\t%s\t%u\t%u\n", area, u.user_number + 1u, text_of(u.alias).c_str(), last, flags);
    }
    close_user_file(&uf);
    return 0;
}

// The export list read as it lies, without taking it from its consumers.
int list_exports(char**)
{
    char path[MSG_PATH_SIZE];
    make_echoinfo_path(path);
    RECFILE list;
    int rc = recfile_open(&list, path, "rb", sizeof(ECHOINFO));
    long count = rc == REC_OK ? recfile_count(&list) : 0;
    if (rc != REC_OK && rc != REC_NOT_FOUND) return fail("%s cannot be read", path);
    for (long i = 0; i < count; i++) {
        ECHOINFO e{};
        if (recfile_read(&list, i, &e) != REC_OK) break;
        bool exported = (e.area & ECHOINFO_EXPORTED) != 0;
        std::printf("export\t%d\t%u\t%s\n", e.area & ~ECHOINFO_EXPORTED, e.number,
                    e.number == 0 ? "handled"
                    : exported    ? "exported"
                                  : "waiting");
    }
    if (rc == REC_OK) recfile_close(&list);
    std::printf("exports\t%ld\t%s\n", count, check_echo_posted(256, 0) ? "waiting" : "none waiting");
    return 0;
}

int find_user(char** args)
{
    USERREC u{};
    long index = find_user_by_name(args[0], &u, USERKEY_BOTH);
    if (index < 0) return fail("no user is named %s", args[0]);
    std::printf("user\t%ld\t%u\t%s\t%s\t%u\n", index, u.user_number + 1u, text_of(u.alias).c_str(),
                text_of(u.real_name).c_str(), u.actual_sl);
    return 0;
}

struct COMMAND {
    const char* name;
    int least;  // arguments it needs
    int most;   // arguments it takes
    int (*run)(char** args);
};

const COMMAND COMMANDS[] = {
    {.name = "config", .least = 0, .most = 0, .run = show_config},
    {.name = "create-area", .least = 2, .most = 3, .run = create_area},
    {.name = "post", .least = 5, .most = 5, .run = post_message},
    {.name = "reply", .least = 5, .most = 5, .run = post_reply},
    {.name = "delete", .least = 2, .most = 2, .run = delete_message},
    {.name = "relink", .least = 1, .most = 1, .run = relink_area},
    {.name = "pack", .least = 0, .most = 1, .run = pack_areas},
    {.name = "headers", .least = 1, .most = 1, .run = list_headers},
    {.name = "lastread", .least = 1, .most = 1, .run = list_lastreads},
    {.name = "exports", .least = 0, .most = 0, .run = list_exports},
    {.name = "user", .least = 1, .most = 1, .run = find_user},
};

int show_usage()
{
    std::fprintf(stderr, "usage: store_companion [-c CONFIG] [-n NODE] COMMAND [ARGUMENT ...]\ncommands:");
    for (const COMMAND& c : COMMANDS) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    RUNPLACE place;
    bool have_path = false, have_node = false;
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        if (std::strcmp(argv[at], "-c") == 0) {
            place.config_path = argv[at + 1];
            have_path = true;
        } else if (std::strcmp(argv[at], "-n") == 0) {
            long node = 0;
            if (!parse_number(argv[at + 1], 0, 255, &node)) return show_usage();
            place.node = static_cast<int>(node);
            have_node = true;
        } else {
            return show_usage();
        }
    }
    if (at >= argc) return show_usage();
    take_vlnrrun(&place, !have_path, !have_node);
    if (place.config_path.empty()) {
        char cwd[HOST_PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return fail("%s", "the current directory is not known");
        place.config_path = std::string(cwd) + "/CONFIG.DAT";
    }
    if (place.config_path[0] == '/') {
        char dos[HOST_PATH_MAX];
        if (host_to_dos_path(place.config_path.c_str(), dos, sizeof dos) != 0)
            return fail("%s lies on no drive", place.config_path.c_str());
        place.config_path = dos;
    }
    for (const COMMAND& c : COMMANDS) {
        if (std::strcmp(c.name, argv[at]) != 0) continue;
        int count = argc - at - 1;
        if (count < c.least || count > c.most) return show_usage();
        if (load_board(place) != 0) return 1;
        // The arguments end in a null, so an optional one reads as null.
        std::vector<char*> args(argv + at + 1, argv + argc);
        args.resize(static_cast<size_t>(c.most) + 1, nullptr);
        int rc = c.run(args.data());
        std::fflush(stdout);
        return rc;
    }
    return show_usage();
}
