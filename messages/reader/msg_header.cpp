/*
 * Shows a message header, tells how a message relates to the caller, and lets the header be edited
 * in memory. For display, build_items fills a numbered table of items and show_msg_header hands it
 * to a prompt, with a null pointer for an item that is left out. The two editing loops redraw that
 * display before each key and change the caller's MSGHDR directly; nothing here stores it. Flag
 * changes pass through align_msg_flags, which removes combinations that do not go together.
 */
#include "messages/reader/msg_header.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/fidonode/net_address.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t NAME_INPUT = 35;
constexpr size_t SUBJECT_INPUT = 71;
// The attributes that align_msg_flags leaves standing outside netmail.
constexpr uint16_t LOCAL_ATTR_MASK = MSGATTR_PRIVATE | MSGATTR_RECEIVED | MSGATTR_SENT | MSGATTR_LOCAL;

template <size_t N>
std::string field(const char (&f)[N])
{
    return std::string(f, text_field_length(f));
}

// A header's name field (which may lack its terminator) against a name.
template <size_t N>
bool names_equal(const char (&f)[N], const char* name, const char* sysop)
{
    size_t len = text_field_length(f);
    // "sysop" in the field stands for the configured sysop name, so it matches the caller who
    // bears that name. With no sysop name configured it matches nobody.
    if (len == 5 && strncasecmp(f, "sysop", 5) == 0) return sysop[0] && strcasecmp(sysop, name) == 0;
    // The lengths are compared first, because strncasecmp over len characters alone would take
    // "Ann" in the field for "Anna". An empty name never matches.
    return name[0] && std::strlen(name) == len && strncasecmp(f, name, len) == 0;
}

bool is_netmail(const MSGAREA* area) { return msg_area_echo_type(*area) == AREA_NETMAIL; }

bool is_this_system(const FTNADDR& a, const MSGAREA* area)
{
    const int16_t* own = run_state().config.fido_address;
    int16_t mine[4] = {own[0], own[1], own[2], own[3]};
    // A non-zero zone makes the area's own address replace the configured one as a whole; the two
    // are not mixed part by part.
    if (area->origin_addr.zone != 0) {
        mine[0] = area->origin_addr.zone;
        mine[1] = area->origin_addr.net;
        mine[2] = area->origin_addr.node;
        mine[3] = area->origin_addr.point;
    }
    return a.zone == mine[0] && a.net == mine[1] && a.node == mine[2] && a.point == mine[3];
}

// Both bits are set when the alias and the real name both match, as for a caller who uses the real
// name as alias.
template <size_t N>
int name_bits(const char (&f)[N], const CALLERNAMES& names, int alias_bit, int real_bit)
{
    int bits = 0;
    if (names_equal(f, names.alias, names.sysop)) bits |= alias_bit;
    if (names_equal(f, names.real, names.sysop)) bits |= real_bit;
    return bits;
}

std::string decimal(long v) { return std::to_string(v); }

// The point is written even when it is 0, as in 1:2/3.0.
std::string address(const FTNADDR& a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
    return text;
}

// Presence is kept apart from the text, because a flag item is present with an empty text while an
// absent item must reach the prompt as null. The index is not checked: build_items goes up to item
// 37, so HEADER_ITEM_COUNT must be at least 38.
struct ITEMS {
    std::string text[HEADER_ITEM_COUNT];
    bool present[HEADER_ITEM_COUNT] = {};
    void set(int i, const std::string& t)
    {
        text[i] = t;
        present[i] = true;
    }
    void flag(int i, bool on)
    {
        if (on) set(i, "");
    }
};

// With full set, the area's privacy and the caller's access to real names hide nothing, and zero
// links are shown too; the editors use that. Otherwise an item appears only when it applies to
// this message and this caller may see it.
void build_items(ITEMS& it, const MSGHDR* h, const MSGAREA* a, bool full)
{
    uint16_t privacy = static_cast<uint16_t>((a->flags & MSGAREA_PRIVACY_MASK) >> MSGAREA_PRIVACY_SHIFT);
    // In an area where messages go to all, the recipient's name, address and the received and
    // private marks are left out.
    bool addressee = privacy != PRIV_TO_ALL || full;
    bool net = is_netmail(a);
    bool see_real = full || sacs_test(a->view_anon_sacs, 0);
    it.set(0, field(a->name));
    it.set(1, decimal(h->number));
    it.set(2, field(h->subject));
    it.set(3, decimal(h->date));
    std::string to = field(h->to), to_real = field(h->to_real), from = field(h->from), from_real = field(h->from_real);
    if (addressee) it.set(4, to);
    it.flag(5, (h->status & MSGSTATUS_KEEP) && sacs_test(a->sponsor_sacs, 0));
    // A real name equal to the name already shown, apart from case, would only repeat it, so it is
    // left out unless full is set.
    if (addressee && see_real && (full || strcasecmp(to_real.c_str(), to.c_str()) != 0)) it.set(6, to_real);
    it.flag(7, addressee && (h->attr & MSGATTR_RECEIVED));
    it.flag(8, addressee && (h->attr & MSGATTR_PRIVATE));
    it.set(9, from);
    if (see_real && (full || strcasecmp(from_real.c_str(), from.c_str()) != 0)) it.set(11, from_real);
    // A link of 0 means there is none, and the item is then absent.
    if (h->next_reply || full) it.set(12, decimal(h->next_reply));
    if (h->reply_to || full) it.set(13, decimal(h->reply_to));
    if (h->first_reply || full) it.set(14, decimal(h->first_reply));
    it.set(15, decimal(a->last_number));
    it.flag(16, h->status & MSGSTATUS_DELETED);
    if (net || full) it.set(17, address(h->orig_addr));
    if (addressee && (net || full)) it.set(18, address(h->dest_addr));
    // Entry i drives item 19 + i, so the order is fixed: MSGATTR_CRASH at index 3 is item 22. The
    // 0 at index 4 keeps the place of item 23, which comes from the status byte and is set after
    // the loop.
    static const uint16_t ATTR_ITEMS[] = {MSGATTR_SENT,
                                          MSGATTR_KILL_SENT,
                                          MSGATTR_FILE_ATTACHED,
                                          MSGATTR_CRASH,
                                          0,
                                          MSGATTR_IN_TRANSIT,
                                          MSGATTR_ORPHAN,
                                          MSGATTR_LOCAL,
                                          MSGATTR_HOLD,
                                          0x0400,
                                          MSGATTR_FILE_REQUEST,
                                          MSGATTR_RETURN_RECEIPT_REQUEST,
                                          MSGATTR_IS_RETURN_RECEIPT,
                                          MSGATTR_AUDIT_REQUEST,
                                          MSGATTR_FILE_UPDATE_REQUEST};
    // The count must follow the length of ATTR_ITEMS; the last entry gives item 33, and the net
    // flags take over at 34.
    for (int i = 0; i < 15; ++i) {
        if (ATTR_ITEMS[i]) it.flag(19 + i, h->attr & ATTR_ITEMS[i]);
    }
    it.flag(23, h->status & MSGSTATUS_UNVALIDATED);
    it.flag(34, h->net_flags & MSGNET_IMM);
    it.flag(35, h->net_flags & MSGNET_DIR);
    it.flag(36, h->net_flags & MSGNET_KFS);
    it.flag(37, h->net_flags & MSGNET_TFS);
}

// A line typed for a header text field: control bytes are refused, an
// empty answer keeps the field.
template <size_t N>
void read_text_into(char (&f)[N], size_t length)
{
    char line[128] = "";
    // The input is limited by the local buffer and by the field less one byte for the terminator,
    // whichever is smaller, whatever length the caller gives.
    if (length > sizeof line - 1) length = sizeof line - 1;
    if (length > N - 1) length = N - 1;
    input_line(line, static_cast<int16_t>(length));
    if (run_state().session.logged_off || line[0] == '\0') return;
    // The whole line is checked before anything is stored, so a refused line leaves the field as
    // it was. Bytes above 127 pass.
    for (const char* p = line; *p; ++p) {
        if (static_cast<unsigned char>(*p) < 32) {
            out_printf("Control characters are not allowed here.\n");
            return;
        }
    }
    set_text_field(f, line);
}

// A number typed for a header field; false when nothing usable was typed.
bool read_number(uint16_t* out)
{
    // Read into a wider type so that too large a number is refused and not cut to 16 bits: 70000
    // would otherwise become 4464. On false, *out is untouched.
    unsigned v = 0;
    if (input_scanf("%u", &v) != 1 || v > 0xFFFF) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

// Typing 0 clears the link, while an unusable answer leaves it alone. The message's own number is
// refused, since a chain that led back to the same message would not end.
void read_link(uint16_t prompt, uint16_t* link, uint16_t own)
{
    print_prompt(prompt);
    uint16_t v = 0;
    if (!read_number(&v)) return;
    if (v != 0 && v == own) {
        out_printf("A message cannot be linked to itself.\n");
        return;
    }
    *link = v;
}

}  // namespace

// relation_with takes these names ready made, so one filling can serve for many headers while the
// user record stays the same.
void get_caller_names(CALLERNAMES* names)
{
    const USERREC& u = run_state().session.user;
    get_text_field(names->alias, sizeof names->alias, u.alias);
    get_text_field(names->real, sizeof names->real, u.real_name);
    get_text_field(names->sysop, sizeof names->sysop, run_state().config.sysop_name);
}

// Compares the real-name fields of the header, not the names shown. RELATE_SENDER looks at the
// sender only and RELATE_RECIPIENT at the recipient only. In another mode the recipient is tried
// only when the sender did not match, so a message a caller wrote to himself gives just the sender
// bits.
int relation_with(const MSGHDR* header, const MSGAREA* area, int mode, const CALLERNAMES& names)
{
    int bits = 0;
    if (mode != RELATE_RECIPIENT) {
        bits = name_bits(header->from_real, names, REL_FROM_ALIAS, REL_FROM_REAL);
        // In netmail the same name may belong to someone on another system, so the name counts
        // only together with this system's address.
        if (bits && is_netmail(area) && !is_this_system(header->orig_addr, area)) bits = 0;
        if (mode == RELATE_SENDER || bits) return bits;
    }
    int to = name_bits(header->to_real, names, REL_TO_ALIAS, REL_TO_REAL);
    if (to && is_netmail(area) && !is_this_system(header->dest_addr, area)) to = 0;
    return bits | to;
}

int msg_relation(const MSGHDR* header, const MSGAREA* area, int mode)
{
    CALLERNAMES names;
    get_caller_names(&names);
    return relation_with(header, area, mode, names);
}

void show_msg_header(const MSGHDR* header, const MSGAREA* area, const char* spec, int full)
{
    ITEMS items;
    build_items(items, header, area, full != 0);
    const char* args[HEADER_ITEM_COUNT];
    // The pointers lead into the strings of items, which must stay unchanged until the prompt has
    // been printed.
    for (int i = 0; i < HEADER_ITEM_COUNT; ++i) args[i] = items.present[i] ? items.text[i].c_str() : nullptr;
    if (spec && spec[0])
        print_named_prompt_data(spec, HEADER_ITEM_COUNT, args);
    else
        print_prompt_data(PROMPT_MESSAGE_READ_HEADER, HEADER_ITEM_COUNT, args);
}

// Each change goes into the header at once, and leaving does not undo it; a caller that may want
// the old values back needs its own copy. The result is 1 for X, and 0 for Q, a logoff or an
// answer outside the handled keys.
int edit_msg_header(MSGHDR* header, const MSGAREA* area, uint16_t lowest, uint16_t highest)
{
    // Each key here needs its case below, since an unhandled one ends the editing through the
    // default.
    static const char KEYS[] = "123456789ABCFQX";
    while (!run_state().session.logged_off) {
        show_msg_header(header, area, ":282", 1);
        int key = prompt_choice(PROMPT_EDIT_HDR_KEYS, sizeof KEYS - 1, KEYS, 0, 0);
        switch (key) {
        case '1':
            out_printf("Subject: ");
            read_text_into(header->subject, SUBJECT_INPUT);
            break;
        case '2':
            print_prompt(PROMPT_EDIT_HDR_FROM);
            read_text_into(header->from, NAME_INPUT);
            break;
        case '3':
            print_prompt(PROMPT_EDIT_HDR_RFROM);
            read_text_into(header->from_real, NAME_INPUT);
            break;
        case '4':
            print_prompt(PROMPT_EDIT_HDR_TO);
            read_text_into(header->to, NAME_INPUT);
            break;
        case '5':
            print_prompt(PROMPT_EDIT_HDR_RTO);
            read_text_into(header->to_real, NAME_INPUT);
            break;
        case '6': {
            print_prompt(PROMPT_NET_ADDRESS);
            // The lookup for the sender's address works on a copy of the cost, so that only a new
            // destination, under key 7, can change the cost in the header.
            uint16_t cost = header->cost;
            FTNADDR& a = header->orig_addr;
            lookup_net_address(&a.zone, &a.net, &a.node, &a.point, &cost, 1, area->anon2_name);
            break;
        }
        case '7': {
            print_prompt(PROMPT_NET_ADDRESS);
            FTNADDR& a = header->dest_addr;
            lookup_net_address(&a.zone, &a.net, &a.node, &a.point, &header->cost, 1, area->anon2_name);
            break;
        }
        case '8': {
            print_prompt(PROMPT_EDIT_HDR_MSGNUM);
            uint16_t v = 0;
            if (!read_number(&v)) break;
            // Both bounds are excluded, which keeps the numbers ascending: between 10 and 12 only
            // 11 is accepted, and between 10 and 11 nothing is.
            if (v == 0 || v <= lowest || v >= highest) {
                out_printf("The number must lie between those of the messages around it.\n");
                break;
            }
            header->number = v;
            break;
        }
        // The own number passed here and for A and B is the current one, including a change just
        // made with key 8.
        case '9': read_link(PROMPT_EDIT_HDR_REPLY, &header->first_reply, header->number); break;
        case 'A': read_link(PROMPT_EDIT_HDR_FCHAIN, &header->next_reply, header->number); break;
        case 'B': read_link(PROMPT_EDIT_HDR_BCHAIN, &header->reply_to, header->number); break;
        case 'C': header->date = static_cast<int32_t>(std::time(nullptr)); break;
        case 'F': edit_msg_flags(header, area); break;
        case 'Q': return 0;
        case 'X': return 1;
        default: return 0;
        }
    }
    return 0;
}

// Brings the flags into line with the area and with each other. Outside netmail only the local
// attributes survive and the net flags are cleared.
void align_msg_flags(MSGHDR* header, const MSGAREA* area)
{
    if (!is_netmail(area)) {
        header->attr &= LOCAL_ATTR_MASK;
        header->net_flags = 0;
        return;
    }
    // MSGNET_KFS and MSGNET_TFS need an attached file and go when there is none. The file request
    // bits may stay in that case, hence the early return.
    if (!(header->attr & MSGATTR_FILE_ATTACHED)) {
        header->net_flags &= static_cast<uint16_t>(~(MSGNET_KFS | MSGNET_TFS));
        return;
    }
    // When both are set MSGNET_KFS wins: switching it on clears MSGNET_TFS, while switching on
    // MSGNET_TFS beside it has no effect.
    if (header->net_flags & MSGNET_KFS) header->net_flags &= static_cast<uint16_t>(~MSGNET_TFS);
    // An attached file and a file request exclude each other, and the attachment wins.
    header->attr &= static_cast<uint16_t>(~(MSGATTR_FILE_REQUEST | MSGATTR_FILE_UPDATE_REQUEST));
}

void edit_msg_flags(MSGHDR* header, const MSGAREA* area)
{
    // A key for a new flag must be added both here and in TOGGLES; '0' stands only here, because
    // it ends the loop.
    static const char KEYS[] = "123PCRSATOKLHUQ4567ID890";
    struct TOGGLE {
        char key;
        int which;  // 0 status, 1 attr, 2 net_flags
        uint16_t bit;
    };
    static const TOGGLE TOGGLES[] = {
        {'1', 0, MSGSTATUS_DELETED},
        {'2', 0, MSGSTATUS_KEEP},
        {'3', 0, MSGSTATUS_UNVALIDATED},
        {'P', 1, MSGATTR_PRIVATE},
        {'C', 1, MSGATTR_CRASH},
        {'R', 1, MSGATTR_RECEIVED},
        {'S', 1, MSGATTR_SENT},
        {'A', 1, MSGATTR_FILE_ATTACHED},
        {'T', 1, MSGATTR_IN_TRANSIT},
        {'O', 1, MSGATTR_ORPHAN},
        {'K', 1, MSGATTR_KILL_SENT},
        {'L', 1, MSGATTR_LOCAL},
        {'H', 1, MSGATTR_HOLD},
        {'U', 1, 0x0400},
        {'Q', 1, MSGATTR_FILE_REQUEST},
        {'4', 1, MSGATTR_RETURN_RECEIPT_REQUEST},
        {'5', 1, MSGATTR_IS_RETURN_RECEIPT},
        {'6', 1, MSGATTR_AUDIT_REQUEST},
        {'7', 1, MSGATTR_FILE_UPDATE_REQUEST},
        {'I', 2, MSGNET_IMM},
        {'D', 2, MSGNET_DIR},
        {'8', 2, MSGNET_KFS},
        {'9', 2, MSGNET_TFS},
    };
    while (!run_state().session.logged_off) {
        show_msg_header(header, area, ":328", 1);
        int key = prompt_choice(PROMPT_MSG_HDR_FLAGS_KEYS, sizeof KEYS - 1, KEYS, 0, 0);
        if (key < 0 || key == '0') return;
        for (const TOGGLE& t : TOGGLES) {
            if (t.key != key) continue;
            // The status is a single byte, so a bit used with which 0 must lie below 0x100. The
            // change is an exclusive or, so pressing the same key again takes it back unless the
            // alignment below has cleared other bits.
            if (t.which == 0)
                header->status ^= static_cast<uint8_t>(t.bit);
            else if (t.which == 1)
                header->attr ^= t.bit;
            else
                header->net_flags ^= t.bit;
        }
        // Done after each key and not once at the end, so the next display already shows the flags
        // that remain.
        align_msg_flags(header, area);
    }
}
