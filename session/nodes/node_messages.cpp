#include "session/nodes/node_messages.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/nodes/queue_file.h"
#include "session/nodes/rooms.h"
#include "session/paths/program_exit.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/node_queues.h"
#include "session/stats/wfc_status.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// How far the reader looks past a held-back text for other messages.
constexpr int SCAN_AHEAD_MAX = 1024;
// Messages one poll takes at most.
constexpr int POLL_MESSAGES_MAX = 64;
// How long an event waits for the other nodes to go down (seconds).
constexpr int GO_DOWN_WAIT_MAX = 600;

int this_node() { return run_state().node_number; }

bool busy(int16_t activity) { return activity > ACT_MENU_PROMPT && activity != ACT_CHAT_ROOM; }

bool deferred_type(uint16_t type) { return type == NODEMSG_TEXT || type == NODEMSG_HANGUP; }

bool known_type(uint16_t type)
{
    return type <= NODEMSG_EVENT_STATE || type == NODEMSG_SCREEN_REQ || type == NODEMSG_SCREEN_READY;
}

int texts_max()
{
    const char* text = std::getenv(NODE_TEXTS_MAX_SETTING);
    if (!text || !*text) return NODE_TEXTS_MAX_DEFAULT;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end) return NODE_TEXTS_MAX_DEFAULT;
    return v < 1 ? 1 : v > 10000 ? 10000 : int(v);
}

// Texts from this node that still wait unread in an open queue.
int texts_waiting_from_me(const QUEUEFILE& q)
{
    NODEHDR h;
    if (pread(q.fd, &h, sizeof h, 0) != ssize_t(sizeof h)) return 0;
    long at = h.read_offset == 0 ? long(NODEHDR_SIZE) : long(h.read_offset);
    if (at < long(NODEHDR_SIZE) || at > q.size || (at - long(NODEHDR_SIZE)) % long(NODEMSG_SIZE) != 0)
        at = long(NODEHDR_SIZE);
    int count = 0;
    for (; at + long(NODEMSG_SIZE) <= q.size; at += long(NODEMSG_SIZE)) {
        uint16_t head[2];
        if (pread(q.fd, head, sizeof head, at) != ssize_t(sizeof head)) break;
        if (head[0] == uint16_t(this_node()) && head[1] == NODEMSG_TEXT) ++count;
    }
    return count;
}

int send_one(int node, int type, const void* data, int length, bool quiet)
{
    NODEMSG m{};
    m.from_node = uint16_t(this_node());
    m.type = uint16_t(type);
    if (length < 0 || !data) length = 0;
    if (length > int(NODEMSG_DATA_SIZE)) length = int(NODEMSG_DATA_SIZE);
    m.length = uint16_t(length);
    if (length) std::memcpy(m.data, data, size_t(length));
    QUEUEFILE q;
    int r = open_queue(node, 1, &q);
    if (r == QUEUE_OPENED && !queue_owner_alive(&q)) {
        close_queue(&q);
        if (!quiet) log_error("Node %d is not running: message not sent", node);
        return -1;
    }
    if (r == QUEUE_OPENED && q.size < long(NODEHDR_SIZE)) {
        close_queue(&q);
        log_error("Node %d's queue is shorter than its header: message not sent", node);
        return -1;
    }
    if (r != QUEUE_OPENED) {
        if (!quiet || r != QUEUE_MISSING) log_error("Unable to send message to node %u", unsigned(node));
        return -1;
    }
    if (type == NODEMSG_TEXT && texts_waiting_from_me(q) >= texts_max()) {
        close_queue(&q);
        return NODE_QUEUE_FULL;
    }
    // Behind the last whole record: a torn tail is passed over, never
    // written into.
    long records = (q.size - long(NODEHDR_SIZE) + long(NODEMSG_SIZE) - 1) / long(NODEMSG_SIZE);
    off_t at = off_t(NODEHDR_SIZE) + off_t(records) * off_t(NODEMSG_SIZE);
    bool written = pwrite(q.fd, &m, sizeof m, at) == ssize_t(sizeof m);
    close_queue(&q);
    if (!written) {
        log_error("Unable to send message to node %u", unsigned(node));
        return -1;
    }
    return 0;
}

// The offset of the first record a header's read_offset names; bad values
// are logged and mended: a torn or unaligned offset goes to the next record
// boundary, one past the end to the end.
long first_unread(const NODEHDR& h, long size)
{
    long at = h.read_offset == 0 ? long(NODEHDR_SIZE) : long(h.read_offset);
    if (at > size) {
        log_error("This node's queue has a read offset (%lu) past its end (%ld): reset", (unsigned long)h.read_offset,
                  size);
        return size;
    }
    long past = at - long(NODEHDR_SIZE);
    if (past < 0 || past % long(NODEMSG_SIZE) != 0) {
        log_error("This node's queue has a read offset (%lu) between records: moved on", (unsigned long)h.read_offset);
        long records = past < 0 ? 0 : (past + long(NODEMSG_SIZE) - 1) / long(NODEMSG_SIZE);
        return long(NODEHDR_SIZE) + records * long(NODEMSG_SIZE);
    }
    return at;
}

// Set while a poll or a drain takes messages: the texts they show wait for
// one key at the end of the batch, not one each, and the key wait's own
// timer takes nothing more meanwhile (a message is never shown from inside
// the wait of another).
bool batch = false;
int texts_shown = 0;

// One key for the texts shown since the last wait; the line the caller was
// typing is drawn again afterwards.
void wait_after_texts()
{
    if (texts_shown == 0) return;
    texts_shown = 0;
    if (!run_state().session.logged_off) {
        uint16_t saved = out_state.flags & OUTF_CODES_AS_TEXT;
        out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
        wait_key();
        out_state.flags |= saved;
    }
    run_state().runopts.flags |= OPTF_REDRAW_INPUT;
}

void show_text_message(uint16_t prompt, int count, const char* const* values)
{
    if (run_state().session.logged_off) return;
    uint16_t saved = out_state.flags & OUTF_CODES_AS_TEXT;
    out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
    print_prompt_data(prompt, uint16_t(count), values);
    out_state.flags |= saved;
    ++texts_shown;
    if (!batch) wait_after_texts();
}

// Takes and handles at most limit messages as one batch.
void take_messages(int limit)
{
    batch = true;
    NODEMSG m;
    for (int i = 0; i < limit && read_node_msg(&m, 1) == 0; ++i) handle_node_msg(&m);
    wait_after_texts();
    batch = false;
}

void answer_dnd_or_show(const NODEMSG* m, const char* text)
{
    SESSION& s = run_state().session;
    if (get_activity() < ACT_MENU_PROMPT) return;
    if (s.user.flags & USERF_DO_NOT_DISTURB) {
        if (m->from_node >= 1 && m->from_node <= NODE_NUMBER_MAX) send_one(m->from_node, NODEMSG_DND, nullptr, 0, true);
        return;
    }
    char node[8];
    std::snprintf(node, sizeof node, "%d", int(m->from_node));
    const char* values[] = {node, text};
    show_text_message(PROMPT_INCOMING_NODE_STRING, 2, values);
}

void set_event_state(char digit)
{
    uint16_t& mode = run_state().session.mode;
    uint16_t bits;
    switch (digit) {
    case '0': bits = MODE_EVENT_DOWN; break;
    case '1': bits = MODE_EVENT_DOWN_OFFHOOK; break;
    case '2': bits = 0; break;
    default: return;
    }
    mode = uint16_t((mode & ~(MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK)) | bits);
}

// The terminal window's cells appended to scrn.<node>; the offset they
// start at goes back to the node.
void send_screen_copy(int node)
{
    if (node < 1 || node > NODE_NUMBER_MAX) return;
    WINDOW* w = win_find(console_windows[0]);
    if (!w || !w->cells) return;
    // Cells a display file left deferred are brought up to date first.
    win_settle_cells(w);
    char name[16];
    char host[4096];
    std::snprintf(name, sizeof name, "scrn.%d", node);
    if (node_dir_host_path(host, sizeof host, name) != 0) return;
    FILE* f = std::fopen(host, "ab");
    if (!f) return;
    long at = std::ftell(f);
    size_t bytes = size_t(w->buf_rows) * size_t(w->buf_cols) * 2;
    bool ok = std::fwrite(w->cells, 1, bytes, f) == bytes;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || at < 0) return;
    uint32_t offset = uint32_t(at);
    send_one(node, NODEMSG_SCREEN_READY, &offset, sizeof offset, true);
}

// A header of a running node, read as a reader; a stale one (its node is
// not running) is cleared. false when there is none to read.
bool read_running_header(int node, NODEHDR* h)
{
    QUEUEFILE q;
    if (open_queue(node, 0, &q) != QUEUE_OPENED) return false;
    bool alive = queue_owner_alive(&q) != 0;
    bool whole = read_queue_header(&q, h) == 0;
    close_queue(&q);
    if (alive && !whole) log_error("Node %d's queue is shorter than its header: passed over", node);
    if (alive) return whole;
    if (whole && h->activity != 0) {
        QUEUEFILE w;
        if (open_queue(node, 1, &w) == QUEUE_OPENED) {
            NODEHDR now;
            if (!queue_owner_alive(&w) && read_queue_header(&w, &now) == 0 && now.activity != 0) {
                NODEHDR cleared{};
                if (ftruncate(w.fd, NODEHDR_SIZE) == 0) write_queue_header(&w, &cleared);
                log_error("Node %d had stopped without its end: its queue is cleared", node);
            }
            close_queue(&w);
        }
    }
    return false;
}

bool caller_on(const NODEHDR& h) { return h.activity > ACT_LOGON; }

// The status this node last wrote into its header (read_offset aside).
NODEHDR published{};
bool published_valid = false;

void apply_status(NODEHDR& h, int16_t activity, const char* text)
{
    const RUNSTATE& rs = run_state();
    h.activity = uint16_t(activity);
    if (activity >= ACT_NEW_USER) {
        const USERREC& u = rs.session.user;
        get_text_field(h.user_name, sizeof h.user_name, u.alias);
        h.rate = (rs.session.mode & MODE_LOCAL) ? NODEHDR_RATE_LOCAL : int32_t(rs.session.connect_rate);
        char city[sizeof u.city + 1];
        char state[sizeof u.state + 1];
        get_text_field(city, sizeof city, u.city);
        get_text_field(state, sizeof state, u.state);
        std::snprintf(h.city_state, sizeof h.city_state, "%s,%s", city, state);
    }
    if (activity == ACT_NAMED_DOOR) {
        std::memset(h.activity_text, 0, sizeof h.activity_text);
        if (text) std::snprintf(h.activity_text, sizeof h.activity_text, "%.31s", text);
    }
}

}  // namespace

void message_text(const NODEMSG* m, char* out)
{
    size_t length = m->length > NODEMSG_DATA_SIZE ? NODEMSG_DATA_SIZE : m->length;
    size_t i = 0;
    for (; i < length && m->data[i]; ++i) out[i] = m->data[i] < 0x20 || m->data[i] == 0x7F ? '.' : char(m->data[i]);
    out[i] = '\0';
}

int send_node_msg(int node, int type, const void* data, int length)
{
    if (node >= 0) return send_one(node, type, data, length, false);
    int numbers[NODE_NUMBER_MAX];
    int count = list_queue_nodes(numbers);
    for (int i = 0; i < count; ++i)
        if (node == NODES_ALL || numbers[i] != this_node()) send_one(numbers[i], type, data, length, true);
    return 0;
}

int read_node_msg(NODEMSG* message, int defer)
{
    QUEUEFILE q;
    if (open_queue(this_node(), 1, &q) != QUEUE_OPENED) {
        log_error("Unable to access this node's msg queue");
        return -1;
    }
    NODEHDR h;
    if (read_queue_header(&q, &h) != 0) {
        log_error("This node's queue was shorter than its header (%ld bytes): made anew", q.size);
        published_valid = false;
        NODEHDR empty{};
        compact_own_queue(&q, &empty);
        return -1;
    }
    bool hold = defer && busy(get_activity());
    long start = first_unread(h, q.size);
    long unread = start;  // read_offset to be: the first record not yet taken
    bool held = false;
    int scanned = 0;
    for (long at = start; at + long(NODEMSG_SIZE) <= q.size && scanned < SCAN_AHEAD_MAX; at += long(NODEMSG_SIZE)) {
        ++scanned;
        NODEMSG m;
        if (pread(q.fd, &m, sizeof m, at) != ssize_t(sizeof m)) break;
        if (m.type == NODEMSG_TAKEN) {
            if (!held) unread = at + long(NODEMSG_SIZE);
            continue;
        }
        if (hold && deferred_type(m.type)) {
            held = true;
            continue;
        }
        if (held) {
            // Taken from behind a held-back text: marked in place.
            uint16_t taken = NODEMSG_TAKEN;
            pwrite(q.fd, &taken, sizeof taken, at + off_t(offsetof(NODEMSG, type)));
        } else {
            unread = at + long(NODEMSG_SIZE);
            NODEMSG next;
            while (unread + long(NODEMSG_SIZE) <= q.size &&
                   pread(q.fd, &next, sizeof next, unread) == ssize_t(sizeof next) && next.type == NODEMSG_TAKEN)
                unread += long(NODEMSG_SIZE);
        }
        *message = m;
        h.read_offset = uint32_t(unread);
        if (!held && unread == q.size)
            compact_own_queue(&q, &h);
        else
            write_queue_header(&q, &h);
        close_queue(&q);
        return 0;
    }
    if (held || unread + long(NODEMSG_SIZE) <= q.size) {
        // Texts wait for the caller, or more lie beyond the scan.
        if (uint32_t(unread) != h.read_offset) {
            h.read_offset = uint32_t(unread);
            write_queue_header(&q, &h);
        }
        close_queue(&q);
        return -1;
    }
    if (q.size > long(NODEHDR_SIZE) || h.read_offset != 0) {
        if (q.size > unread)
            log_error("This node's queue ended in a torn message (%ld bytes): passed over", q.size - unread);
        compact_own_queue(&q, &h);
        return -1;
    }
    close_queue(&q);
    return -1;
}

void handle_node_msg(const NODEMSG* m)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    char text[NODEMSG_DATA_SIZE + 1];
    message_text(m, text);
    switch (m->type) {
    case NODEMSG_PING:
        if (m->from_node >= 1 && m->from_node <= NODE_NUMBER_MAX)
            send_one(m->from_node, NODEMSG_PONG, nullptr, 0, true);
        break;
    case NODEMSG_DND:
        if (get_activity() > ACT_WAITING) {
            char node[8];
            std::snprintf(node, sizeof node, "%d", int(m->from_node));
            const char* values[] = {node};
            show_text_message(PROMPT_DNB_SET, 1, values);
        }
        break;
    case NODEMSG_USERS_MOVED: users_moved_elsewhere(); break;
    case NODEMSG_USER_SAVED:
        if (m->length >= 2) {
            uint16_t index;
            std::memcpy(&index, m->data, sizeof index);
            user_saved_elsewhere(index);
            if (s.record_index == index) set_node_status(get_activity(), nullptr);
        }
        break;
    case NODEMSG_TEXT: answer_dnd_or_show(m, text); break;
    case NODEMSG_ROOM_LEAVE:
    case NODEMSG_ROOM_KICK:
        if (m->length >= sizeof(ROOMNOTICE)) {
            ROOMNOTICE notice;
            std::memcpy(&notice, m->data, sizeof notice);
            reap_room(&notice);
        }
        break;
    case NODEMSG_LOGON_EVENT: set_text_field(s.logon_sacs, text); break;
    case NODEMSG_TAKE_DOWN:
        if (m->data[0] == 'Y' && m->length >= 1) s.mode |= MODE_QUIT_AFTER_CALL;
        if (m->data[0] == 'N' && m->length >= 1) s.mode &= uint16_t(~MODE_QUIT_AFTER_CALL);
        break;
    case NODEMSG_HANGUP:
        if (get_activity() > ACT_WAITING) {
            out_value_text(text, -1);
            logoff("had multinode hangup");
        }
        break;
    case NODEMSG_EVENT_STATE:
        if (m->length >= 1) set_event_state(char(m->data[0]));
        break;
    case NODEMSG_SCREEN_REQ: send_screen_copy(m->from_node); break;
    default:
        if (!known_type(m->type))
            log_error("Node message of unknown type %u from node %u passed over", unsigned(m->type),
                      unsigned(m->from_node));
        break;
    }
}

namespace {

// A caller moving between menus changes the activity at every command;
// other nodes only list it, so such a change waits for the next poll (at
// most a second). Logons, logoffs, doors and rooms, which other nodes act
// on, are written at once.
bool listed_only(int16_t activity)
{
    return activity >= ACT_NEW_USER && activity != ACT_NAMED_DOOR && activity != ACT_CHAT_ROOM;
}

bool status_pending = false;
int16_t pending_activity = 0;

void write_node_status(int16_t activity, const char* text)
{
    status_pending = false;
    QUEUEFILE q;
    if (begin_own_queue(&q) != QUEUE_OPENED) return;
    NODEHDR h;
    if (read_queue_header(&q, &h) != 0) {
        end_own_queue(&q);
        return;
    }
    apply_status(h, activity, text);
    bool written = write_queue_header(&q, &h) == 0;
    end_own_queue(&q);
    published = h;
    published.read_offset = 0;
    published_valid = written;
}

}  // namespace

int poll_node_queue()
{
    RUNSTATE& rs = run_state();
    if (rs.runopts.flags & OPTF_USER_BORROWED) return 0;
    // Called again from the key wait of a text this poll shows.
    if (batch) return 0;
    char host[4096];
    char name[16];
    std::snprintf(name, sizeof name, "node.%d", this_node());
    off_t size = -1;
    int kept = keep_own_queue(&size);
    if (kept < 0) return 1;
    if (kept == 1) {
        published_valid = false;
        set_node_status(get_activity(), published.activity_text);
    }
    // The status write may have changed the length (a compaction): look again.
    if (status_pending) {
        write_node_status(pending_activity, nullptr);
        size = -1;
    }
    struct stat st;
    if (size < 0) {
        if (node_dir_host_path(host, sizeof host, name) != 0 || stat(host, &st) != 0) return 1;
        size = st.st_size;
    }
    if (size == off_t(NODEHDR_SIZE)) return 1;
    NODEMSG m;
    if (size < off_t(NODEHDR_SIZE)) {
        // A header cut short by another program: the read logs it and makes
        // the queue anew.
        read_node_msg(&m, 1);
        return 1;
    }
    if (get_activity() == ACT_CHAT_ROOM) return EVT_ROOM_MESSAGE;
    // Every message that waits, not one a second: a queue that other nodes
    // fill faster than that would otherwise never be read to its end.
    take_messages(POLL_MESSAGES_MAX);
    return 0;
}

void drain_node_queue()
{
    if (batch) return;
    // Bounded: every turn takes a record or ends.
    take_messages(100000);
}

void set_node_status(int16_t activity, const char* text)
{
    if (this_node() == 0 || !holds_own_queue()) return;
    // The status changes far less often than it is set: an unchanged one is
    // not written again (only this node writes its header's status).
    NODEHDR next = published;
    apply_status(next, activity, text);
    next.read_offset = published.read_offset;
    if (published_valid && std::memcmp(&next, &published, sizeof next) == 0) {
        status_pending = false;
        return;
    }
    NODEHDR only_activity = next;
    only_activity.activity = published.activity;
    bool same_caller = std::memcmp(&only_activity, &published, sizeof next) == 0;
    if (published_valid && same_caller && listed_only(activity) && listed_only(int16_t(published.activity))) {
        status_pending = true;
        pending_activity = activity;
        return;
    }
    write_node_status(activity, text);
}

void create_node_queue()
{
    NODEHDR old;
    // Nothing but this run can hold this node's queue (the node lock says
    // so), so an old header that shows activity is a node that stopped: it
    // is made anew without asking. CLEANUP says the sysop knows (a start
    // after a crash or a reset): no error-log entry then.
    QUEUEFILE q;
    if (open_queue(this_node(), 0, &q) == QUEUE_OPENED) {
        bool cleanup = (run_state().runopts.flags & OPTF_CLEANUP) != 0;
        if (read_queue_header(&q, &old) == 0 && old.activity != 0) {
            if (cleanup)
                log_caller("Node %d's queue from a run that stopped is made anew (CLEANUP)", this_node());
            else
                log_error("Node %d had stopped without its end: its queue is made anew", this_node());
        }
        close_queue(&q);
    }
    published_valid = false;
    if (create_own_queue(this_node()) != 0) {
        log_file_error("This node", errno);
        exit_program(1, "Unable to create queue for this node\n");
    }
}

void remove_node_queue() { release_own_queue(this_node(), 1); }

int read_node_header(int node, NODEHDR* header)
{
    if (node != this_node()) return read_running_header(node, header) ? 0 : -1;
    QUEUEFILE q;
    if (open_queue(node, 0, &q) != QUEUE_OPENED) return -1;
    int r = read_queue_header(&q, header);
    close_queue(&q);
    return r;
}

int get_node_user(char* alias, int node)
{
    NODEHDR h;
    if (read_node_header(node, &h) != 0 || !caller_on(h)) return -1;
    get_text_field(alias, sizeof h.user_name, h.user_name);
    return 0;
}

int is_user_online(const char* alias)
{
    int numbers[NODE_NUMBER_MAX];
    int count = list_queue_nodes(numbers);
    for (int i = 0; i < count; ++i) {
        if (numbers[i] == this_node()) continue;
        NODEHDR h;
        if (!read_running_header(numbers[i], &h) || !caller_on(h)) continue;
        char name[sizeof h.user_name + 1];
        get_text_field(name, sizeof name, h.user_name);
        if (strcasecmp(name, alias) == 0) return 1;
    }
    return 0;
}

int check_copy_lock()
{
    int numbers[NODE_NUMBER_MAX];
    int count = list_queue_nodes(numbers);
    for (int i = 0; i < count; ++i) {
        // This node's own copying is no other node's lock.
        if (numbers[i] == run_state().node_number) continue;
        NODEHDR h;
        if (read_running_header(numbers[i], &h) && h.activity == ACT_COPY_FILES) return -1;
    }
    return 0;
}

void go_down_for_event(int mode)
{
    RUNSTATE& rs = run_state();
    show_wfc_status("Going down for event");
    if (mode >= 2) {
        uint16_t state = rs.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK);
        if (state == 0) return;
        if (state & MODE_EVENT_DOWN_OFFHOOK) modem_offhook();
        set_activity(ACT_GOING_DOWN, state & MODE_EVENT_DOWN_OFFHOOK ? 2 : 1);
        return;
    }
    bool tell = mode >= 0;
    for (int second = 0; second < GO_DOWN_WAIT_MAX && !shutdown_requested(); ++second) {
        int numbers[NODE_NUMBER_MAX];
        int count = list_queue_nodes(numbers);
        bool all_down = true;
        for (int i = 0; i < count; ++i) {
            if (numbers[i] == this_node()) continue;
            NODEHDR h;
            // A node that is not running counts as down.
            if (!read_running_header(numbers[i], &h) || h.activity == ACT_GOING_DOWN) continue;
            all_down = false;
            if (tell) {
                char digit[2] = {char('0' + mode), 0};
                send_one(numbers[i], NODEMSG_EVENT_STATE, digit, 2, true);
            }
        }
        if (all_down) return;
        tell = false;
        host_sleep_ms(1000);
    }
    log_error("Not every node went down for the event");
}
