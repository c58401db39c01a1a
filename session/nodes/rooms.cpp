/*
 * Keeps each chat room as a file of one header followed by member records, and runs the loop in
 * which a caller talks there. create_room and join_room put the caller into the file first and
 * then hand over to room_session, which works on its own copy of the members in ROOMSTATE. Typed
 * lines and the enter, leave and kick notices travel as node messages to the nodes of the members
 * in the room, and the receiving loop updates its copy from them or reloads it from the file.
 * Changed member lists are written by replace_room while the room is held as writer. leave_room
 * takes the caller out at the end.
 */
#include "session/nodes/rooms.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/share_lock.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/nodes/node_commands.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_file.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// Members read from one room file at most.
constexpr int ROOM_MEMBERS_MAX = 1024;
// Longest typed line; the buffer in room_session is one larger for the terminator.
constexpr size_t ROOM_LINE_MAX = 78;
constexpr uint8_t ATTR_NAME = 31;
constexpr uint8_t ATTR_TEXT = 15;
constexpr uint8_t ATTR_LEFT = 14;
constexpr uint8_t ATTR_KICKED = 30;
constexpr uint8_t ATTR_ENTERED = 12;
constexpr uint8_t ATTR_ROOM = 11;
// Works as a control code only while OUTF_CODES_AS_TEXT is off, so the Esc branch lifts that flag
// around it.
constexpr const char* CLEAR_LINE = "\x1cK";

// Bit 0 of the state marks presence. A record without it can still be in the list, as an
// invitation is, but send_to_room passes it over.
bool in_room(const CHATMEMBER& m) { return (m.state & 1) != 0; }

const char* own_alias() { return run_state().session.user.alias; }
int own_node() { return run_state().node_number; }
bool is_guest() { return (run_state().session.user.flags & USERF_GUEST) != 0; }

// Adds a backslash only where the directory lacks one: C:\NODE and room 3 give C:\NODE\3.cht. The
// first character is tested before the last, because an empty directory has no last character to
// look at.
void room_dos_path(unsigned room, char* out, size_t size)
{
    std::snprintf(out, size, "%s%s%u.cht", run_state().config.node_dir,
                  run_state().config.node_dir[0] &&
                          run_state().config.node_dir[std::strlen(run_state().config.node_dir) - 1] == '\\'
                      ? ""
                      : "\\",
                  room);
}

// Room files are opened as the queues are: a writer denies every other
// open, and an open that finds the file replaced while it waited for the
// locks opens the new one. Writers never change members in place: they
// write N.cht.new and rename it over N.cht while they hold the old file,
// so a node that holds the old file open reads a whole room, and one that
// waited for it ends up on the new file.
int open_room(unsigned room, int writer, QUEUEFILE* q)
{
    // Enough for ten digits, .cht and the terminator, so no 32-bit room number is cut.
    char name[16];
    std::snprintf(name, sizeof name, "%u.cht", room);
    return open_node_file(name, writer, q);
}

// The text fields get their terminators here because the bytes in the file may fill them
// completely. After false the header is not to be used: a short read leaves part of it unset.
bool read_header_of(const QUEUEFILE& q, CHATROOM* header)
{
    bool ok = pread(q.fd, header, sizeof *header, 0) == ssize_t(sizeof *header);
    force_text_terminator(header->name);
    force_text_terminator(header->owner);
    return ok;
}

bool read_room_header(unsigned room, CHATROOM* header)
{
    QUEUEFILE q;
    if (open_room(room, 0, &q) != QUEUE_OPENED) return false;
    bool ok = read_header_of(q, header);
    close_queue(&q);
    return ok;
}

// Every member record of an opened room in file order, gone ones too.
void read_all_members(const QUEUEFILE& q, ROOMMEMBERS* list)
{
    list->clear();
    CHATMEMBER m;
    off_t at = off_t(CHATROOM_SIZE);
    for (int i = 0; i < ROOM_MEMBERS_MAX && pread(q.fd, &m, sizeof m, at) == ssize_t(sizeof m);
         ++i, at += off_t(sizeof m)) {
        // Whatever the file holds in the unused bytes stops here and is not carried along in the
        // list.
        std::memset(m.unused, 0, sizeof m.unused);
        force_text_terminator(m.name);
        list->push_back(m);
    }
}

// Takes away only the name; a descriptor already open on the file stays valid. Callers therefore
// delete while they hold the room and close it afterwards.
void delete_room_file(unsigned room)
{
    char name[16];
    char host[4096];
    std::snprintf(name, sizeof name, "%u.cht", room);
    if (node_dir_host_path(host, sizeof host, name) == 0) unlink(host);
}

// Replaces the room that q holds as writer by its header and the members
// of list not gone. The offset behind the last member in the room (0: none),
// or -1 when the new file could not be written (the old one stays whole).
long replace_room(unsigned room, const QUEUEFILE& q, const ROOMMEMBERS& list)
{
    // The header comes from the held file and not from the caller, so a public/private change
    // written since the caller last read it survives the rewrite.
    CHATROOM header;
    if (!read_header_of(q, &header)) return -1;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    long behind_last = 0;
    // behind_last moves only for members who are present. With an invited, a present and another
    // invited record, all three are written, but the result is the offset behind the second. With
    // invitations alone it stays 0, which leave_room takes as an empty room.
    for (const CHATMEMBER& m : list) {
        if (m.state == MEMBER_GONE) continue;
        CHATMEMBER out = m;
        std::memset(out.unused, 0, sizeof out.unused);
        bytes.append(reinterpret_cast<const char*>(&out), sizeof out);
        if (in_room(m)) behind_last = long(bytes.size());
    }
    char name[24];
    char fresh[4096];
    char host[4096];
    std::snprintf(name, sizeof name, "%u.cht.new", room);
    if (node_dir_host_path(fresh, sizeof fresh, name) != 0) return -1;
    std::snprintf(name, sizeof name, "%u.cht", room);
    if (node_dir_host_path(host, sizeof host, name) != 0) return -1;
    // Only the holder of the room writes its new file, so one of this name
    // is what a writer that died left.
    unlink(fresh);
    // O_EXCL refuses a file that turns up under the name after the unlink, and O_NOFOLLOW refuses
    // a symbolic link.
    int fd = open(fresh, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) {
        log_error("Unable to write room file %u", room);
        return -1;
    }
    // The order matters: a short write or a refused lock skips the rename, so the old room stays
    // in place. The locks are taken before the file gets the room's name, so whoever opens it
    // under that name meets them until the close below.
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
              take_share_locks(fd, SHARE_DENY_ALL) == HOST_OPEN_OK && rename(fresh, host) == 0;
    close(fd);
    if (!ok) {
        unlink(fresh);
        log_error("Unable to write room file %u", room);
        return -1;
    }
    return behind_last;
}

// The members in the room whose node no longer runs are dropped from the
// room that q holds as writer, and a room left with nobody in it is
// removed. Their aliases go to dropped. True when the room is still there.
bool drop_dead_members(unsigned room, const QUEUEFILE& q, ROOMMEMBERS* list, std::vector<std::string>* dropped)
{
    read_all_members(q, list);
    bool changed = false;
    bool anyone = false;
    for (CHATMEMBER& m : *list) {
        if (!in_room(m)) continue;
        // The own node counts as running without being asked.
        if (m.node != own_node() && !node_alive(m.node)) {
            dropped->push_back(m.name);
            m.state = MEMBER_GONE;
            changed = true;
        } else {
            anyone = true;
        }
    }
    // With nobody dropped the file is already right, so the rewrite is saved.
    if (!changed) return true;
    // Only members who are present count here; open invitations do not keep a room alive.
    if (!anyone) {
        delete_room_file(room);
        return false;
    }
    // If this write fails, the old file still names the dead members and a later sweep finds them
    // again.
    replace_room(room, q, *list);
    return true;
}

// The others in the room see each dropped member leave.
void tell_dropped(unsigned room, const ROOMMEMBERS& list, const std::vector<std::string>& dropped)
{
    // The dropped members are already marked gone in the list, so send_to_room sends nothing to
    // their nodes.
    for (const std::string& alias : dropped) {
        ROOMNOTICE n{};
        set_text_field(n.alias, alias.c_str());
        n.room = uint16_t(room);
        send_to_room(list, NODEMSG_ROOM_LEAVE, &n, sizeof n);
    }
}

// The sweep of drop_dead_members on its own, the others in the room told
// of each member dropped. True when the room is still there.
bool sweep_room(unsigned room)
{
    QUEUEFILE q;
    if (open_room(room, 1, &q) != QUEUE_OPENED) return false;
    ROOMMEMBERS list;
    std::vector<std::string> dropped;
    bool there = drop_dead_members(room, q, &list, &dropped);
    close_queue(&q);
    // Sent after the close, so the room is not held for as long as the sending takes.
    if (there) tell_dropped(room, list, dropped);
    return there;
}

CHATMEMBER member(const char* alias, uint16_t state, int node)
{
    CHATMEMBER m{};
    set_text_field(m.name, alias);
    m.state = state;
    m.node = uint16_t(node);
    return m;
}

void print_attr(uint8_t attr, const char* text)
{
    set_attr(attr);
    out_value_text(text, -1);
}

// "alias what" and a line feed in the attribute; the alias shown as text.
void print_notice(uint8_t attr, const char* alias, const char* what)
{
    print_attr(attr, alias);
    out_printf("%s\n", what);
}

// Ann on node 3 gives "Ann(3):". The text attribute is left set, so what follows, typed or
// received, appears in it.
void print_name_tag(const char* alias, int node)
{
    char tag[48];
    std::snprintf(tag, sizeof tag, "%s(%d):", alias, node);
    print_attr(ATTR_NAME, tag);
    set_attr(ATTR_TEXT);
}

void print_line_from(const char* alias, int node, const char* text)
{
    print_name_tag(alias, node);
    out_printf(" ");
    out_value_text(text, -1);
    out_printf("\n");
}

// "People here:" and the members as "alias(node)", wrapped before column 79.
void show_members(const ROOMMEMBERS& list, bool only_in_room)
{
    set_attr(ATTR_ROOM);
    out_printf("People here:");
    // The length of "People here:", which is already on the line.
    int column = 12;
    bool first = true;
    for (const CHATMEMBER& m : list) {
        if (only_in_room && !in_room(m)) continue;
        // Large enough for the comma, 35 characters of name, a five-digit node in brackets and the
        // terminator.
        char entry[48];
        std::snprintf(entry, sizeof entry, "%s%.35s(%d)", first ? "" : ",", m.name, int(m.node));
        int width = int(std::strlen(entry));
        // At column 70 an entry of 9 characters still fits, while one of 10 moves to the next
        // line. The comma belongs to the entry behind it, so a wrapped line starts with one.
        if (column + width > 79) {
            out_printf("\n");
            column = 0;
        }
        out_value_text(entry, -1);
        column += width;
        first = false;
    }
    out_printf("\n");
}

void show_help(const CHATROOM& header)
{
    set_attr(ATTR_ROOM);
    out_printf("/%-5s- Logoff            /%s - Leave Room\n", "O", "LEAVE");
    out_printf("/%-5s- Show who is here  /%s - List nodes\n", "WHO", "NODES");
    out_printf("/%-5s- Display This\n", "HELP");
    // The same exact comparison as in run_room_command, so the owner commands are listed just for
    // the caller who may use them.
    if (std::strcmp(own_alias(), header.owner) == 0) {
        out_printf("/%sname - Kick user out /%s - Make Public/Private\n", "KICK:", "PUBPV");
        out_printf("/%snode  - Invite user\n", "INV:");
    }
}

ROOMNOTICE notice_for(const char* alias, unsigned room)
{
    ROOMNOTICE n{};
    set_text_field(n.alias, alias);
    n.room = uint16_t(room);
    return n;
}

// Marks every record of the alias, whatever its case, instead of erasing it; replace_room leaves
// marked records out of the file.
void remove_member(ROOMMEMBERS& list, const char* alias)
{
    for (CHATMEMBER& m : list)
        if (strcasecmp(m.name, alias) == 0) m.state = MEMBER_GONE;
}

// An invitation counts as well, so invite does not ask the same node twice.
bool has_member_node(const ROOMMEMBERS& list, int node)
{
    for (const CHATMEMBER& m : list)
        if (m.state != MEMBER_GONE && m.node == node) return true;
    return false;
}

// The order must match ROOMCOMMAND, because find_room_command casts the index to it. RC_NONE is
// the number of entries, so a new command goes into both at the same place, before RC_NONE.
const char* const ROOM_COMMANDS[] = {"O", "LEAVE", "WHO", "NODES", "KICK:", "PUBPV", "INV:", "HELP"};
enum ROOMCOMMAND { RC_LOGOFF, RC_LEAVE, RC_WHO, RC_NODES, RC_KICK, RC_PUBPV, RC_INVITE, RC_HELP, RC_NONE };

// Compares beginnings only, ignoring case, and the first hit wins: "kick:Ann" gives RC_KICK, and
// "off" gives RC_LOGOFF because it starts with O. A new command starting with O would therefore
// never be reached behind that entry.
ROOMCOMMAND find_room_command(const char* text)
{
    for (int i = 0; i < RC_NONE; ++i)
        if (strncasecmp(text, ROOM_COMMANDS[i], std::strlen(ROOM_COMMANDS[i])) == 0) return ROOMCOMMAND(i);
    return RC_NONE;
}

// One stay in a room. The members are this node's copy, only as fresh as the last notice or
// reload.
struct ROOMSTATE {
    unsigned number;
    CHATROOM header;
    ROOMMEMBERS members;
    bool leave = false;
    // Keeps leave_room from sending a leave notice, as the others have already had the kick
    // notice.
    bool kicked = false;
    // Set at the start, so the commands are shown once on entry.
    bool help = true;
};

void invite(ROOMSTATE& r, const char* argument)
{
    int node = std::atoi(argument);
    char alias[36];
    // Ends silently for the own node, for a node whose user cannot be had, and for one that
    // already has a record here.
    if (node == own_node() || get_node_user(alias, node) != 0 || has_member_node(r.members, node)) return;
    r.members.push_back(member(alias, MEMBER_INVITED, node));
    char text[NODEMSG_DATA_SIZE];
    // The invitation is cut to fit one message.
    std::snprintf(text, sizeof text, "%s invites you to chat in %s", own_alias(), r.header.name);
    // The length includes the terminator.
    send_node_msg(node, NODEMSG_TEXT, text, int(std::strlen(text)) + 1);
    write_room(r.number, r.members, nullptr);
}

void run_room_command(ROOMSTATE& r, const char* text)
{
    ROOMCOMMAND c = find_room_command(text);
    bool owner = std::strcmp(own_alias(), r.header.owner) == 0;
    // What follows the command word: for "KICK:Ann" this is "Ann".
    const char* argument = c == RC_NONE ? "" : text + std::strlen(ROOM_COMMANDS[c]);
    switch (c) {
    case RC_LOGOFF:
        logoff_command("");
        // The room is left here whatever comes of the logoff.
        r.leave = true;
        break;
    case RC_LEAVE: r.leave = true; break;
    case RC_WHO: show_members(r.members, true); break;
    case RC_NODES:
        out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
        list_nodes();
        out_printf("\n");
        // Back to the page length that room_session sets on entry.
        set_page_length(0, 0);
        break;
    case RC_KICK:
        // Owners cannot kick themselves out.
        if (!owner || strcasecmp(argument, own_alias()) == 0) break;
        for (CHATMEMBER& m : r.members) {
            if (m.state == MEMBER_GONE || strcasecmp(m.name, argument) != 0) continue;
            ROOMNOTICE n = notice_for(m.name, r.number);
            // Must go out before the record is marked gone, since send_to_room skips such records
            // and the kicked node would never hear of it. That node ends its own loop on the
            // notice and takes itself out of the file in leave_room. This node gets the notice too
            // and prints it from there.
            send_to_room(r.members, NODEMSG_ROOM_KICK, &n, sizeof n);
            m.state = MEMBER_GONE;
            break;
        }
        break;
    case RC_PUBPV:
        if (!owner) break;
        r.header.is_private = r.header.is_private ? 0 : 1;
        set_attr(ATTR_ROOM);
        out_printf("Room now %s\n", r.header.is_private ? "private" : "public");
        // The other nodes are not told; they keep the header they read on entry.
        write_room(r.number, r.members, &r.header);
        break;
    case RC_INVITE:
        if (owner) invite(r, argument);
        break;
    case RC_HELP: r.help = true; break;
    case RC_NONE: break;
    }
}

void take_room_message(ROOMSTATE& r)
{
    NODEMSG m;
    if (read_node_msg(&m, 0) != 0) return;
    char text[NODEMSG_DATA_SIZE + 1];
    message_text(&m, text);
    ROOMNOTICE notice{};
    // A message too short for a notice leaves an empty alias and room 0 instead of stray bytes.
    if (m.length >= sizeof notice) std::memcpy(&notice, m.data, sizeof notice);
    force_text_terminator(notice.alias);
    switch (m.type) {
    case NODEMSG_ROOM_LINE:
        // The own line is on the screen already from typing it.
        if (m.from_node == own_node()) break;
        // The name shown comes from the member list, not from the message; a line from a node
        // without a record is dropped.
        for (const CHATMEMBER& who : r.members) {
            if (who.state == MEMBER_GONE || who.node != m.from_node) continue;
            print_line_from(who.name, who.node, text);
            break;
        }
        break;
    case NODEMSG_ROOM_LEAVE: {
        remove_member(r.members, notice.alias);
        print_notice(ATTR_LEFT, notice.alias, " left");
        break;
    }
    case NODEMSG_ROOM_KICK: {
        // The kick is aimed at this caller: the loop ends and leave_room does the rest.
        if (strcasecmp(notice.alias, own_alias()) == 0) {
            r.leave = true;
            r.kicked = true;
            break;
        }
        remove_member(r.members, notice.alias);
        print_notice(ATTR_KICKED, notice.alias, " kicked out");
        break;
    }
    case NODEMSG_ROOM_ENTER: {
        if (m.from_node == own_node()) break;
        // The notice carries only an alias, but the newcomer was in the file before it was sent,
        // so the reload also brings the node and state.
        load_room_members(r.number, &r.members);
        text[35] = '\0';
        print_notice(ATTR_ENTERED, text, " entered");
        break;
    }
    case NODEMSG_SYSOP_LINE:
        // Shown under the configured sysop name, and only when the sending node has a record in
        // this room.
        if (has_member_node(r.members, m.from_node)) print_line_from(run_state().config.sysop_name, m.from_node, text);
        break;
    default: handle_node_msg(&m); break;
    }
}

void leave_room(ROOMSTATE& r)
{
    for (CHATMEMBER& m : r.members) {
        if (std::strcmp(m.name, own_alias()) != 0 || m.state == MEMBER_GONE) continue;
        m.state = MEMBER_GONE;
        break;
    }
    QUEUEFILE q;
    if (open_room(r.number, 1, &q) != QUEUE_OPENED) return;
    long last = replace_room(r.number, q, r.members);
    // Removed while it is held, so nobody joins a room on its way out.
    if (last == 0) delete_room_file(r.number);
    close_queue(&q);
    // Nothing is sent when nobody is left (0) or the write failed (-1). The own record is marked
    // gone by now, so this node gets no notice of its own leaving.
    if (last > 0 && !r.kicked) {
        ROOMNOTICE n = notice_for(own_alias(), r.number);
        send_to_room(r.members, NODEMSG_ROOM_LEAVE, &n, sizeof n);
    }
}

// A free room number, or -1.
long free_room_number()
{
    // The lowest gap is taken: with 0.cht and 2.cht present the result is 1.
    for (unsigned n = 0; n <= ROOM_NUMBER_MAX; ++n) {
        char name[16];
        char host[4096];
        std::snprintf(name, sizeof name, "%u.cht", n);
        if (node_dir_host_path(host, sizeof host, name) != 0) return -1;
        if (access(host, F_OK) != 0) return long(n);
    }
    return -1;
}

}  // namespace

// The list is emptied before the open, so it is empty after -1 too.
int load_room_members(unsigned room, ROOMMEMBERS* list)
{
    list->clear();
    QUEUEFILE q;
    if (open_room(room, 0, &q) != QUEUE_OPENED) return -1;
    ROOMMEMBERS all;
    read_all_members(q, &all);
    close_queue(&q);
    for (const CHATMEMBER& m : all) {
        if (m.state == MEMBER_GONE) break;
        list->push_back(m);
    }
    return 0;
}

long write_room(unsigned room, const ROOMMEMBERS& list, const CHATROOM* header)
{
    QUEUEFILE q;
    if (open_room(room, 1, &q) != QUEUE_OPENED) return -1;
    long result = 0;
    // A header is written in place over the start of the file; the member records behind it stay
    // and list is not looked at.
    if (header)
        result = pwrite(q.fd, header, sizeof *header, 0) == ssize_t(sizeof *header) ? 0 : -1;
    else
        result = replace_room(room, q, list);
    close_queue(&q);
    return result;
}

void send_to_room(const ROOMMEMBERS& list, int type, const void* data, int length)
{
    for (const CHATMEMBER& m : list)
        if (in_room(m)) send_node_msg(m.node, type, data, length);
}

void reap_room(const ROOMNOTICE* notice)
{
    QUEUEFILE q;
    if (open_room(notice->room, 1, &q) != QUEUE_OPENED) return;
    ROOMMEMBERS all;
    read_all_members(q, &all);
    bool others = false;
    bool last_ours = false;
    // A present member of another node settles it and the room stays. Otherwise it goes only if
    // the last record carries this node's number, so a file without members is left alone.
    for (const CHATMEMBER& m : all) {
        last_ours = m.node == own_node();
        if (!last_ours && in_room(m)) {
            others = true;
            break;
        }
    }
    if (!others && last_ours) delete_room_file(notice->room);
    close_queue(&q);
}

// The caller must already be a member in the file, as create_room and join_room see to; this
// function only announces the entry.
void room_session(unsigned room)
{
    ROOMSTATE r{};
    r.number = room;
    if (!read_room_header(room, &r.header)) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    set_page_length(0, 0);
    if (load_room_members(room, &r.members) != 0 || r.members.empty()) return;
    clear_screen();
    out_printf("\n");
    set_activity(ACT_CHAT_ROOM);
    set_attr(ATTR_ROOM);
    char alias[36];
    set_text_field(alias, own_alias());
    // The whole 36-byte field is sent, which is why the receiver cuts the text at index 35. This
    // node gets the notice too and ignores it.
    send_to_room(r.members, NODEMSG_ROOM_ENTER, alias, int(sizeof alias));
    show_members(r.members, false);
    char line[ROOM_LINE_MAX + 1] = "";
    size_t typed = 0;
    // Only this one bit is kept and put back, so other flags changed during the loop keep their
    // new values.
    uint16_t saved_codes = out_state.flags & OUTF_CODES_AS_TEXT;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    while (!r.leave && !run_state().session.logged_off) {
        if (r.help) {
            show_help(r.header);
            r.help = false;
        }
        uint16_t key = wait_key();
        if (run_state().session.logged_off || key == KEY_CALL_ENDED) break;
        if (key == EVT_ROOM_MESSAGE) {
            // With a line half typed the message stays in the queue, so its text does not land in
            // the middle of the typing; it is taken once the line is empty again.
            if (typed == 0) take_room_message(r);
            continue;
        }
        // Codes that do not fit one character are dropped, after the events above have had their
        // turn.
        if (key >= 256) continue;
        if (key == BIOS_KEY_ESC) {
            out_printf("\r");
            out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
            out_printf("%s", CLEAR_LINE);
            out_state.flags |= OUTF_CODES_AS_TEXT;
            // With the count at 0 the next character prints the name tag again on the cleared
            // line.
            typed = 0;
            continue;
        }
        if (key == BIOS_KEY_BACKSPACE) {
            // Erases typed characters only, never the name tag in front of them.
            if (typed > 0) {
                --typed;
                out_printf("\b \b");
            }
            continue;
        }
        if (key == BIOS_KEY_ENTER) {
            if (typed == 0) continue;
            line[typed] = '\0';
            typed = 0;
            out_printf("\n");
            if (line[0] == '/')
                run_room_command(r, line + 1);
            else
                send_to_room(r.members, NODEMSG_ROOM_LINE, line, int(std::strlen(line)) + 1);
            continue;
        }
        // Control characters and DEL stay out of the line; codes from 128 to 255 are accepted.
        if (key < 0x20 || key == 0x7F) continue;
        WINDOW* w = win_find(console_windows[0]);
        // Whichever limit comes first stops the typing: the screen column, which counts the name
        // tag too, or the buffer. Without a window only the buffer counts.
        if ((w && w->cur_x >= 79) || typed >= ROOM_LINE_MAX) continue;
        // The tag waits for the first character, so the line stays free for incoming messages
        // while the caller only reads.
        if (typed == 0) {
            print_name_tag(own_alias(), own_node());
            out_printf(" ");
        }
        line[typed++] = char(key);
        out_char(uint8_t(key));
    }
    out_state.flags = uint16_t((out_state.flags & ~OUTF_CODES_AS_TEXT) | saved_codes);
    // Each way out of the loop comes through here, the end of the call included, so the member
    // record does not stay behind.
    leave_room(r);
    set_activity(ACT_MENU);
}

void create_room()
{
    print_input_text("Enter name:");
    char name[36] = "";
    input_line(name, 35);
    if (!name[0] || run_state().session.logged_off) return;
    print_input_text("Is it private?");
    int yes = get_yes_no(0);
    if (yes < 0) return;
    CHATROOM header{};
    set_text_field(header.name, name);
    set_text_field(header.owner, own_alias());
    header.is_private = yes == 1 ? 1 : 0;
    // The creator is written as present from the start; room_session would return at once from a
    // room without members.
    CHATMEMBER first = member(own_alias(), MEMBER_IN_INVITED, own_node());
    long number = free_room_number();
    if (number < 0) {
        out_printf("No rooms available\n");
        return;
    }
    if (is_guest()) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return;
    }
    char path[128];
    room_dos_path(unsigned(number), path, sizeof path);
    FILE* f = shared_open(path, "wb");
    bool ok = f && std::fwrite(&header, sizeof header, 1, f) == 1 && std::fwrite(&first, sizeof first, 1, f) == 1;
    // Buffered bytes may reach the file only at the close, so a failure there counts as a failed
    // write.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    room_session(unsigned(number));
}

void list_rooms()
{
    char dir[4096];
    bool listed = false;
    if (node_dir_host_path(dir, sizeof dir, "") == 0) {
        DIR* d = opendir(dir);
        while (d) {
            dirent* e = readdir(d);
            if (!e) break;
            char* end = nullptr;
            unsigned long number = std::strtoul(e->d_name, &end, 10);
            // The number must be followed by .cht and nothing else, in either case: 3.CHT is a
            // room, while 3.cht.new is not.
            if (end == e->d_name || strcasecmp(end, ".cht") != 0 || number > ROOM_NUMBER_MAX) continue;
            CHATROOM header;
            // The sweep comes first, so a room whose last members sat on dead nodes is removed
            // instead of listed.
            if (!sweep_room(unsigned(number)) || !read_room_header(unsigned(number), &header)) continue;
            bool show = header.is_private == 0;
            // A private room is shown only to a caller with an open invitation in it.
            if (!show) {
                ROOMMEMBERS members;
                load_room_members(unsigned(number), &members);
                for (const CHATMEMBER& m : members)
                    if (m.state == MEMBER_INVITED && strcasecmp(m.name, own_alias()) == 0) show = true;
            }
            if (!show) continue;
            out_printf("%lu. ", number);
            out_value_text(header.name, -1);
            out_printf("\n");
            listed = true;
        }
        if (d) closedir(d);
    }
    if (!listed) out_printf("No chat groups exist!\n");
}

void join_room()
{
    if (is_guest()) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return;
    }
    print_input_text("Enter number:");
    int number = -1;
    if (input_scanf("%d", &number) != 1 || number < 0 || number > int(ROOM_NUMBER_MAX)) return;
    QUEUEFILE q;
    CHATROOM header;
    // Held as writer from here until the new list is written, so no other node can change the
    // members between the check and the rewrite.
    if (open_room(unsigned(number), 1, &q) != QUEUE_OPENED || !read_header_of(q, &header)) {
        close_queue(&q);
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    ROOMMEMBERS list;
    std::vector<std::string> dropped;
    if (!drop_dead_members(unsigned(number), q, &list, &dropped)) {
        close_queue(&q);
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    bool may = false;
    for (CHATMEMBER& m : list) {
        // The invitation is tied to the alias, not the node: a caller invited on node 2 who comes
        // in on node 5 takes over that record with node 5.
        if (!(m.state & MEMBER_INVITED) || strcasecmp(m.name, own_alias()) != 0) continue;
        m.state = MEMBER_IN_INVITED;
        m.node = uint16_t(own_node());
        may = true;
        break;
    }
    // A public room takes anybody without an invitation as a new record at the end.
    if (!may && header.is_private == 0) {
        list.push_back(member(own_alias(), MEMBER_JOINED, own_node()));
        may = true;
    }
    if (may && replace_room(unsigned(number), q, list) < 0) {
        close_queue(&q);
        print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    // Closed before room_session, which opens the room again itself and would run into this hold.
    close_queue(&q);
    // Sent even when the caller may not join, because the dead members were dropped either way.
    tell_dropped(unsigned(number), list, dropped);
    if (may)
        room_session(unsigned(number));
    else
        out_printf("Sorry, you are not permitted to join this group\n");
}
