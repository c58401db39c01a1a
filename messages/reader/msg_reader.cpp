/*
 * Walks the caller through the messages of one area or a run of areas and writes changed headers
 * back. read_messages parses the options, compiles a search if one is asked for and fills the
 * filter of areas to skip, then hands area numbers to read_area. That opens the area, places slot
 * with find_start and runs message_loop, which shows a message, takes a key and lets carry_out
 * move slot or set the stop flags. Header changes do not use the reader's own open files:
 * store_msg_header_checked takes a separate hold and checks the message number before it writes.
 * Posting and the user editor run with the area closed, so the reader ends when it cannot be
 * reopened.
 */
#include "messages/reader/msg_reader.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/areaidx/area_choice.h"
#include "messages/areas/attachment_listing.h"
#include "messages/areas/msg_area_access.h"
#include "messages/posting/posting.h"
#include "messages/reader/msg_export.h"
#include "messages/reader/msg_header.h"
#include "messages/reader/msg_slots.h"
#include "messages/reader/msg_visibility.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/menus/menus.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "session/search/text_search.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/lastread.h"
#include "store/records/runstate.h"

namespace {

// The keys of prompt "msg read pmpt", in the prompt's order.
constexpr char KEY_LIST[] = "NT-+VXD*RASKG%LFC$U!E";
// The terminating NUL is not counted, so this is 21 and the valid indexes run from 0 to 20.
constexpr int KEY_COUNT = sizeof KEY_LIST - 1;
constexpr size_t KEYWORD_INPUT = 80;

// Zero-based place of the key: 'N' gives 0 and '+' gives 3. k must be in KEY_LIST, since the
// result of strchr is used without a test for null.
int key_index(char k) { return static_cast<int>(std::strchr(KEY_LIST, k) - KEY_LIST); }

// The fields come straight from the file and are later used as C strings by the search, so
// header_at does this after each read.
void force_terminators(MSGHDR& h)
{
    force_text_terminator(h.subject);
    force_text_terminator(h.from);
    force_text_terminator(h.from_real);
    force_text_terminator(h.to);
    force_text_terminator(h.to_real);
}

bool call_over() { return run_state().session.logged_off != 0; }

// The message's text as a stream ending in its NUL, handed to use; nothing
// when the text cannot be read.
template <typename USE>
void with_text_stream(const MSGAREAHOLD* files, const MSGHDR& h, USE&& use)
{
    // The stream reads from this string's own buffer, so the string has to outlive the stream and
    // must not change while use runs. The added NUL also keeps the size above zero when the
    // message has no text.
    std::string text;
    if (read_msg_text(files, &h, &text) != MSG_OK) return;
    text += '\0';
    FILE* f = fmemopen(text.data(), text.size(), "rb");
    if (!f) return;
    use(f);
    std::fclose(f);
}

// The text of a quoted option value (/TOP="...", /HDP="..."), without the
// quotes; empty when the option is absent or its quote is not closed.
std::string quoted_option(const std::string& options, const char* name)
{
    // With /TOP="abc" the search finds /TOP=, steps over the name and the opening quote, and
    // returns abc. The option name is matched in exact case.
    size_t at = options.find(name);
    if (at == std::string::npos) return "";
    at += std::strlen(name);
    if (at < options.size() && options[at] == '"') ++at;
    size_t end = options.find('"', at);
    if (end == std::string::npos) return "";
    return options.substr(at, end - at);
}

// State of one read_messages call. The options, filter, search and private answer last for the
// whole call; area, files, lastread, shown_high and slot belong to the area now being read and are
// set again by read_area.
struct READER {
    std::string options;
    uint8_t filter[READ_FILTER_SIZE] = {};
    SEARCH* search = nullptr;
    std::string top_spec, hdp_spec;

    bool backwards = false, rdprv = false, nordprv = false, combined = false, asked_private = false;
    bool private_answer = false, headers_only = false, nokey = false, showann = false, noupdate = false;
    bool post_after = false, combined_option = false;
    READERVIEW view{};
    // stop_area ends the message loop and is cleared after each area, stop_all also ends the loop
    // over areas, and stopped suppresses the closing prompt. At most one of the two thread flags
    // is set; it makes the next prompt offer to go on along the replies.
    bool stop_all = false, stop_area = false, stopped = false, thread_fwd = false, thread_back = false;
    // Good for one showing: show leaves out the text and then clears it, so a message met again
    // after a key such as 'X' is not printed in full.
    bool header_only = false;
    int spinner = 0;

    int16_t area = -1;
    MSGAREAHOLD files{};
    bool open = false;
    uint16_t lastread = 0, shown_high = 0;
    uint8_t lastread_flags = 0;
    // A position in the header file, not a message number. It may run to -1 or to header_count,
    // and header_at refuses both, which is how a scan ends.
    long slot = 0;
    bool shown_in_area = false;

    bool has(const char* o) const { return options.find(o) != std::string::npos; }
    int dir() const { return backwards ? -1 : 1; }

    void parse_options()
    {
        headers_only = has("/HEADERS");
        nokey = has("/NOKEY");
        showann = has("/SHOWANN");
        view.invalid_only = has("/INVALID");
        backwards = has("/BACKWARDS");
        view.to_caller = has("/TOUSER");
        view.not_received = has("/NORECVD");
        rdprv = has("/RDPRV");
        nordprv = has("/NORDPRV");
        noupdate = has("/NOUPDATE");
        post_after = has("/POST");
        combined_option = has("/COMBINED");
        // Kept apart from combined_option because start_area also sets combined for /AREA=all,
        // while the access and skip tests in read_area apply only when /COMBINED itself was given.
        combined = combined_option;
        top_spec = quoted_option(options, "/TOP=");
        hdp_spec = quoted_option(options, "/HDP=");
    }

    // /AREA=all starts at area 0 and turns the combined scan on. /AREA=12 gives 12 if that area's
    // record can be read. A value without digits, out of range or unreadable falls through to area
    // 0 for a combined scan, else to the session's current area.
    int16_t start_area()
    {
        size_t at = options.find("/AREA=");
        if (at != std::string::npos) {
            const char* v = options.c_str() + at + 6;
            if (strncasecmp(v, "all", 3) == 0) {
                combined = true;
                return 0;
            }
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            MSGAREA probe;
            if (end != v && n >= 0 && n <= MSG_AREA_MAX && read_msg_area(&probe, static_cast<int16_t>(n)) == 0)
                return static_cast<int16_t>(n);
        }
        if (combined) return 0;
        return static_cast<int16_t>(run_state().session.msg_area);
    }

    // Replaces files as a whole, so header_count and record may differ from before; slot is not
    // touched.
    bool reopen()
    {
        open = view_msg_area(&files, area) == MSG_OK;
        return open;
    }
    // May be called twice: after a failed reopen in post_in, read_area calls it again and the open
    // flag keeps the files from being released a second time.
    void close()
    {
        if (open) release_msg_area(&files);
        open = false;
    }

    bool header_at(long s, MSGHDR* h)
    {
        if (s < 0 || s >= static_cast<long>(files.header_count)) return false;
        if (read_msg_header(&files, static_cast<uint32_t>(s), h) != MSG_OK) return false;
        force_terminators(*h);
        return true;
    }

    // Leaves slot as it was when the number is not found, so the caller of this method decides
    // whether to stay or move on.
    bool go_to(uint16_t number)
    {
        long s = slot_of_number(&files, number);
        if (s < 0) return false;
        slot = s;
        return true;
    }

    // /NORDPRV wins over everything, then the area's own access test decides, then /RDPRV says yes
    // without a question. Otherwise the caller is asked at the first area that allows private
    // reading, and the answer is reused for later areas.
    void decide_private()
    {
        view.read_private = false;
        if (nordprv || !sacs_test(files.record.read_private_sacs, 0)) return;
        if (rdprv) {
            view.read_private = true;
        } else if (!asked_private) {
            asked_private = true;
            private_answer = prompt_yes_no(PROMPT_READ_PVT_MSGS, 1) == 1;
            view.read_private = private_answer;
        } else {
            view.read_private = private_answer;
        }
    }

    // With three headers, the last numbered 9, place_at(10, 9) gives slot 3, past the end, so
    // nothing is shown in either direction; place_at(9, 9) gives slot 2. A lower number goes
    // through slot_at_or_below, and a negative result from it becomes slot 0.
    void place_at(uint32_t number, uint16_t last)
    {
        uint32_t count = files.header_count;
        if (number > last) {
            slot = count;
        } else if (number == last) {
            slot = static_cast<long>(count) - 1;
        } else {
            long s = slot_at_or_below(&files, static_cast<uint16_t>(number));
            slot = s < 0 ? 0 : s;
        }
    }

    void find_start()
    {
        uint32_t count = files.header_count;
        slot = 0;
        if (count == 0) return;
        MSGHDR first{}, last{};
        // If either end of the file cannot be read, slot goes past the end and the message loop
        // finishes at once.
        if (!header_at(0, &first) || !header_at(static_cast<long>(count) - 1, &last)) {
            slot = count;
            return;
        }
        size_t at = options.find("/START=");
        if (at == std::string::npos) return;
        const char* v = options.c_str() + at + 7;
        if (strncasecmp(v, "new", 3) == 0) {
            // The sum is made in 32 bits: a last-read number of 65535 gives 65536, which lies
            // above every message number, instead of wrapping to 0.
            place_at(uint32_t(lastread) + 1, last.number);
        } else if (strncasecmp(v, "last", 4) == 0) {
            place_at(last.number, last.number);
        } else if (strncasecmp(v, "ask", 3) == 0) {
            print_prompt_fmt(PROMPT_MSGS_ACTIVE, "%u", unsigned(files.record.msg_count));
            print_input_prompt_fmt(backwards ? PROMPT_START_MSG_NUM_2ND : PROMPT_START_MSG_NUM_1ST, "%u~%u",
                                   unsigned(first.number), unsigned(last.number));
            unsigned n = 0;
            if (input_scanf("%u", &n) != 1) n = 0;
            // No number, 0 or one past the end means the end where the scan begins. With messages
            // 10 to 50, an entry of 70 starts at 10 going forwards and at 50 going backwards.
            if (n == 0 || n > last.number) n = backwards ? last.number : first.number;
            place_at(n, last.number);
        } else {
            char* end = nullptr;
            unsigned long n = std::strtoul(v, &end, 10);
            // Numbers over 65535 are cut to 65536, still above any message, so 70000 starts past
            // the end. Without digits slot stays 0.
            if (end != v) place_at(n > 0xFFFF ? 0x10000u : static_cast<uint32_t>(n), last.number);
        }
    }

    // The names, the subject and the text are all fed to the one search object before it is
    // evaluated, so the verdict is on the message as a whole. Without a search every message
    // matches.
    bool matches_search(const MSGHDR& h)
    {
        if (!search) return true;
        search_text(h.to, search);
        search_text(h.from, search);
        search_text(h.subject, search);
        with_text_stream(&files, h, [&](FILE* f) { search_file(f, search); });
        return eval_search(search) == 1;
    }

    void show(const MSGHDR& h)
    {
        view.show_again = false;
        begin_list_output();
        // Highlighting is on only while the message is printed and is switched off below, so it
        // does not reach the prompt that follows.
        if (search) set_highlight_search(search);
        if (!headers_only && (run_state().session.user.flags & USERF_FULL_VIEWER)) clear_screen();
        show_msg_header(&h, &files.record, hdp_spec.empty() ? nullptr : hdp_spec.c_str(), 0);
        if (!headers_only && !header_only) {
            restart_page(1);
            with_text_stream(&files, h, [](FILE* f) { print_msg_text(f, MSGTEXT_MESSAGE); });
        }
        if (search) set_highlight_search(nullptr);
        header_only = false;
        // Keeps the highest number shown, so going back to an older message does not lower what
        // read_area saves as last read.
        if (h.number > shown_high) shown_high = h.number;
        shown_in_area = true;
    }

    // The keys offered for this message: the others become NULs.
    void offered_keys(char* letters, const MSGHDR& h, int relation)
    {
        // letters needs KEY_COUNT bytes here and one more for the caller's terminator. A refused
        // key is blanked in place, not removed, because a key's position is what ties it to its
        // item in the prompt.
        std::memcpy(letters, KEY_LIST, KEY_COUNT);
        bool sponsor = view.sponsor, cosysop = is_cosysop() != 0;
        auto offer = [&](char k, bool on) {
            if (!on) letters[key_index(k)] = '\0';
        };
        offer('T', h.reply_to != 0);
        offer('-', h.reply_to != 0);
        offer('+', h.next_reply != 0);
        offer('V', h.first_reply != 0);
        offer('X', may_export_messages());
        offer('D', sponsor || relation != 0);
        offer('*', sponsor);
        offer('%', sponsor);
        // The files of a private message are offered only to its recipient or a sponsor; those of
        // other messages to anyone who sees the message.
        bool attached =
            has_attachments(h.number, area) && (!(h.attr & MSGATTR_PRIVATE) || (relation & REL_TO_CALLER) || sponsor);
        offer('L', attached);
        offer('F', attached);
        offer('C', cosysop);
        offer('$', sponsor && (h.status & MSGSTATUS_UNVALIDATED));
        offer('U', cosysop);
        offer('!', sponsor || relation != 0);
        uint16_t echo = msg_area_echo_type(files.record);
        offer('E', files.record.reply_area >= 0 && files.record.reply_area <= MSG_AREA_MAX &&
                       (echo == AREA_ECHOMAIL || echo == AREA_NONFIDO));
    }

    // number_was is the number as stored on disk. It must be taken before an edit, since the
    // editor may change h.number and the store looks for the old one.
    void write_back(MSGHDR& h, uint16_t number_was)
    {
        store_msg_header_checked(area, static_cast<uint32_t>(slot), &h, number_was);
    }

    // A reply to h in target (a reply in another area carries no reply
    // link), its text offered for quoting. Posting runs with the area files
    // closed; false when they cannot be opened again (the reader then ends).
    bool post_in(int16_t target, const MSGHDR& h)
    {
        // The text has to be read before close releases the files. If it cannot be read, the reply
        // goes ahead with nothing to quote.
        std::string text;
        if (read_msg_text(&files, &h, &text) != MSG_OK) text.clear();
        // Works on a copy, so that clearing the number for a reply in another area leaves h
        // intact.
        MSGHDR answered = h;
        if (target != area) answered.number = 0;
        close();
        post_reply(target, answered, text.data(), text.size());
        if (!reopen()) return false;
        header_only = true;
        view.show_again = true;
        return true;
    }

    // Bounds for edit_msg_header, both excluded: with neighbours 10 and 14 the message may be
    // numbered 11 to 13. At either end of the file, 0 or 65535 stands in for the neighbour.
    uint16_t edit_bounds(bool lower)
    {
        MSGHDR n{};
        if (lower) return header_at(slot - 1, &n) ? n.number : 0;
        return header_at(slot + 1, &n) ? n.number : 0xFFFF;
    }

    // Carries out one key. False when the reader must end at once.
    bool carry_out(int key, MSGHDR& h, int relation, uint16_t typed)
    {
        // A case that leaves slot alone makes message_loop meet the same message again; one that
        // is done with the message moves slot by dir(), which is -1 when reading backwards.
        switch (key) {
        case CHOICE_NUMBER_TYPED:
            if (!go_to(typed)) slot += dir();
            break;
        case 'N':
            thread_fwd = thread_back = false;
            slot += dir();
            break;
        case 'T': {
            thread_fwd = thread_back = false;
            MSGHDR cur = h, up{};
            // Climbs the reply_to links to the message whose first_reply is the one just left. If
            // 5 has first reply 8, and 11 links back to 8 and 8 to 5, then from 11 it passes 8 and
            // stops at 5. The step limit ends a walk through links that form a ring, and slot
            // stays put if no such message is found.
            for (uint32_t steps = 0; steps <= files.header_count && cur.reply_to != 0; ++steps) {
                long s = slot_of_number(&files, cur.reply_to);
                if (s < 0 || !header_at(s, &up)) break;
                if (up.first_reply == cur.number) {
                    slot = s;
                    break;
                }
                cur = up;
            }
            break;
        }
        case '-':
            if (go_to(h.reply_to)) thread_back = true, thread_fwd = false;
            break;
        case '+':
            if (go_to(h.next_reply)) thread_fwd = true, thread_back = false;
            break;
        case 'V':
            if (go_to(h.first_reply)) thread_fwd = true, thread_back = false;
            break;
        case 'X':
            export_message(&h, &files);
            header_only = true;
            break;
        case 'D': {
            uint16_t was = h.number;
            // Only marks the message; store_msg_header_checked sees the mark and takes the message
            // out of its reply chain.
            h.status |= MSGSTATUS_DELETED;
            write_back(h, was);
            slot += dir();
            break;
        }
        case '*': {
            uint16_t was = h.number;
            if (edit_msg_header(&h, &files.record, edit_bounds(true), edit_bounds(false)) == 1) write_back(h, was);
            if (h.status & MSGSTATUS_DELETED) slot += dir();
            break;
        }
        case 'R':
            if (!post_in(area, h)) return false;
            break;
        case 'A': view.show_again = true; break;
        case 'S': stop_all = stop_area = stopped = true; break;
        case 'K':
            // In a combined scan this leads on to the next area. With a single area there is
            // nothing to go on to, so it also counts as stopped and the closing prompt is left
            // out.
            stop_area = true;
            if (!combined) stopped = true;
            break;
        case 'G': {
            print_prompt(PROMPT_GOTO_MSG_NUM);
            unsigned n = h.number;
            // n starts as the current number, so unreadable input or the same number changes
            // nothing, and a number that is not found leaves the caller on this message.
            if (input_scanf("%u", &n) != 1) n = h.number;
            if (n != h.number && n <= 0xFFFF) go_to(static_cast<uint16_t>(n));
            break;
        }
        // Toggles the setting in the shared run state, not in the reader, so it stays changed
        // after reading ends.
        case '%': run_state().config.flags ^= CFGF_STRIP_KLUDGES; break;
        case 'L':
            list_attachments(&h, area);
            header_only = true;
            break;
        case 'F':
            download_attachments(&h, area, static_cast<int16_t>(relation & REL_TO_CALLER));
            if (msg_area_echo_type(files.record) == AREA_NETMAIL && !has_attachments(h.number, area)) {
                // Sent and deleted: the message no longer has files to offer.
                uint16_t number_was = h.number;
                h.attr &= static_cast<uint16_t>(~MSGATTR_FILE_ATTACHED);
                write_back(h, number_was);
            }
            header_only = true;
            break;
        case 'C': {
            int target = select_area(AREA_KIND_MSG, "", 1);
            uint16_t copied = 0;
            if (target >= 0 && target != area) copy_msg_to_area(area, h.number, static_cast<int16_t>(target), &copied);
            header_only = true;
            break;
        }
        case '$': {
            h.status &= static_cast<uint8_t>(~MSGSTATUS_UNVALIDATED);
            write_back(h, h.number);
            slot += dir();
            break;
        }
        case 'U':
            // The sender's real name is put in var_user before the menu runs. The area is closed
            // meanwhile, and the logoff test comes before it is opened again.
            set_text_field(run_state().session.var_user, h.from_real);
            close();
            run_nested_menu("USER EDITOR");
            if (call_over()) return false;
            if (!reopen()) return false;
            header_only = true;
            view.show_again = true;
            break;
        case '!':
            // The move to the next message matters: if the recipient stayed here, message_loop
            // would show it again and set Received at once.
            h.attr &= static_cast<uint16_t>(~MSGATTR_RECEIVED);
            write_back(h, h.number);
            slot += dir();
            break;
        case 'E': {
            int16_t target = files.record.reply_area;
            if (!post_in(target, h)) return false;
            break;
        }
        default: stop_all = stop_area = stopped = true; break;
        }
        return true;
    }

    // The message loop of one open area. False when the reader must end.
    bool message_loop()
    {
        // Leaving the loop, by a stop flag or by running off either end, returns true so that
        // read_area can save the last-read number. Only a false from carry_out ends the reader
        // from here.
        while (!stop_area) {
            if (call_over()) {
                stop_all = stop_area = stopped = true;
                break;
            }
            show_spinner(&spinner);
            MSGHDR h;
            if (!header_at(slot, &h)) break;
            int relation = msg_relation(&h, &files.record, RELATE_EITHER);
            // The header tests come first because a search has to read the whole message text. A
            // message passed over here is neither counted as shown nor marked Received.
            if (is_passed_over(h, files.record, relation, view) || !matches_search(h)) {
                slot += dir();
                continue;
            }
            show(h);
            // Set only after the message was shown, and only when the caller is its recipient.
            if (!(h.attr & MSGATTR_RECEIVED) && (relation & REL_TO_CALLER)) {
                h.attr |= MSGATTR_RECEIVED;
                write_back(h, h.number);
            }
            if (call_over()) {
                stop_all = stop_area = stopped = true;
                break;
            }
            int key;
            uint16_t typed = 0;
            if (nokey) {
                // Without a key prompt the scan moves on by itself, and output the caller broke
                // off counts as stop.
                key = (out_state.flags & OUTF_ABORTED) ? 'S' : 'N';
                thread_fwd = thread_back = false;
            } else {
                char letters[KEY_COUNT + 1] = {};
                offered_keys(letters, h, relation);
                char deflt = 'N';
                unsigned number = h.number + 1u;
                // While a thread is followed, the default key and number point to the next link in
                // that direction. When the link is 0 the thread has ended, and the default goes
                // back to 'N'.
                if (thread_fwd) {
                    if (h.next_reply)
                        deflt = '+', number = h.next_reply;
                    else
                        thread_fwd = false;
                } else if (thread_back) {
                    if (h.reply_to)
                        deflt = '-', number = h.reply_to;
                    else
                        thread_back = false;
                }
                // The default is passed as a position counted from 1, so '+' at index 3 becomes 4.
                key = prompt_choice_num(PROMPT_MSG_READ_PMPT, KEY_COUNT, letters,
                                        static_cast<uint16_t>(key_index(deflt) + 1), static_cast<uint16_t>(number),
                                        &typed);
                if (key == 'N' || key == 'T' || key == 'S') thread_fwd = thread_back = false;
            }
            restart_page(0);
            if (call_over()) {
                stop_all = stop_area = stopped = true;
                break;
            }
            if (!carry_out(key, h, relation, typed)) return false;
            if (nokey && key == 'S') stopped = true;
        }
        return true;
    }

    // One area. False when the reader must end at once.
    bool read_area(int16_t n)
    {
        show_spinner(&spinner);
        // A set bit means skip: area 13 is bit 5 of byte 1. The shift binds tighter than the &, so
        // the expression needs no more brackets. An area that cannot be opened is skipped as well.
        if (filter[n / 8] >> (n % 8) & 1) return true;
        area = n;
        if (!reopen()) return true;
        // Must come before find_start, which uses lastread for /START=new.
        get_my_lastread(n, &lastread, &lastread_flags);
        if (combined_option && (!sacs_test(files.record.access_sacs, 0) || (lastread_flags & LASTREAD_SKIP_COMBINED))) {
            close();
            return true;
        }
        view.sponsor = sacs_test(files.record.sponsor_sacs, 0) != 0;
        decide_private();
        shown_high = 0;
        shown_in_area = false;
        find_start();
        if (!top_spec.empty()) print_named_prompt(top_spec.c_str());
        if (showann) show_area_announcement(n);
        if (!message_loop()) {
            close();
            return false;
        }
        // The record is copied because the files are released before the offer to post, which
        // still needs the area's access string and name.
        MSGAREA record = files.record;
        close();
        if (!noupdate) {
            // The saved number never goes down: with last read 40 and highest shown 25, 40 is
            // kept.
            uint16_t high = shown_high > lastread ? shown_high : lastread;
            set_my_lastread(n, high, lastread_flags);
        }
        if (shown_in_area && post_after && !call_over() && sacs_test(record.post_sacs, 0)) {
            char name[sizeof record.name + 1];
            get_text_field(name, sizeof name, record.name);
            if (prompt_yes_no_data(PROMPT_POST_AFTER_SCAN, 2, name) == 1) {
                char opts[16];
                std::snprintf(opts, sizeof opts, "/A%d", n);
                message_base().post_message(opts, -1);
            }
        }
        // Cleared so that leaving one area does not end the next; stop_all is kept for the loop in
        // read_messages.
        stop_area = thread_fwd = thread_back = false;
        return true;
    }
};

}  // namespace

// Returns MSG_OK or the error of the step that failed. After a successful hold each way out
// releases it. The check of the number and the write fall under the same hold, so slot is only a
// hint and number_was decides which record is replaced.
int store_msg_header_checked(int16_t area, uint32_t slot, MSGHDR* header, uint16_t number_was)
{
    MSGAREAHOLD hold;
    int r = hold_msg_area(&hold, area);
    if (r != MSG_OK) return r;
    MSGHDR there;
    if (read_msg_header(&hold, slot, &there) != MSG_OK || there.number != number_was) {
        // The index changed under the reader (a pack): find the message again.
        long pos = find_msg_header(&hold, number_was, &there);
        if (pos < MSGHDR_FIRST_OFFSET) {
            release_msg_area(&hold);
            return MSG_NOT_FOUND;
        }
        // Turns a file position back into a slot: two header sizes past MSGHDR_FIRST_OFFSET is
        // slot 2.
        slot = static_cast<uint32_t>((pos - MSGHDR_FIRST_OFFSET) / static_cast<long>(sizeof(MSGHDR)));
    }
    if (header->status & MSGSTATUS_DELETED) {
        // The links to undo are taken from the stored record, since the caller's header may carry
        // edited ones. They must be undone before the new header's links are zeroed and written.
        MSGHDR old = there;
        unlink_reply(&hold, &old);
        header->next_reply = header->reply_to = header->first_reply = 0;
    }
    r = write_msg_header(&hold, slot, header);
    release_msg_area(&hold);
    return r;
}

// For callers that have not changed the number, since the header's own number is used to find the
// record.
int store_msg_header(int16_t area, uint32_t slot, MSGHDR* header)
{
    return store_msg_header_checked(area, slot, header, header->number);
}

// /AG in any case says yes without asking; /GA, in capitals only, puts the question. Null options
// or neither switch give 0.
int wants_all_groups(const char* options)
{
    if (options == nullptr) return 0;
    for (const char* p = options; *p; ++p) {
        if (strncasecmp(p, "/AG", 3) == 0) return 1;
    }
    if (std::strstr(options, "/GA") == nullptr) return 0;
    return prompt_yes_no(PROMPT_SEARCH_ALL_GROUPS, 1) == 1 ? 1 : 0;
}

void read_messages(const char* options, const uint8_t* filter)
{
    READER r;
    r.options = options ? options : "";
    // A filter from the caller is used as it is, and no access map is built over it below.
    if (filter) std::memcpy(r.filter, filter, READ_FILTER_SIZE);
    set_activity(ACT_READ_MSGS);
    r.parse_options();
    if (r.has("/KEYWORD")) {
        print_prompt(PROMPT_SEARCH_KEYWORD);
        char words[KEYWORD_INPUT + 1] = "";
        input_line(words, static_cast<int16_t>(KEYWORD_INPUT));
        if (call_over()) return;
        // An empty entry leaves search null, and reading goes on without a search. Words that do
        // not compile end the call before any area is opened.
        if (words[0] != '\0') {
            int error = SEARCH_OK;
            r.search = compile_search(words, &error);
            if (!r.search) {
                if (error == SEARCH_NO_MEMORY)
                    print_prompt(PROMPT_NO_MEMORY);
                else
                    out_printf("%s\n", search_error_text(error));
                return;
            }
        }
    }
    // Has to run before the test of combined, because /AREA=all sets it in there.
    int16_t start = r.start_area();
    if (r.combined && !filter) {
        AREAMAP map;
        int kind = AREA_KIND_MSG | (wants_all_groups(r.options.c_str()) ? AREA_MAP_ALL_GROUPS : 0);
        build_area_access_map(kind, &map);
        std::memcpy(r.filter, map.bits, READ_FILTER_SIZE);
    }
    if (start >= 0 && start <= MSG_AREA_MAX) {
        int16_t last = r.combined ? MSG_AREA_MAX : start;
        for (int16_t n = start; n <= last && !r.stop_all; ++n) {
            if (!r.read_area(n)) {
                r.stopped = true;
                break;
            }
        }
        if (!r.stopped && !call_over()) print_prompt(PROMPT_END_OF_MESSAGES);
    }
    free_search(r.search);
}
