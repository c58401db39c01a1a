// The voting menu commands 170-179.
//
// Question, choice and SACS texts are typed by callers: they are shown as
// text (display codes print as they are) wherever they appear.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extras/voting/vote_file.h"
#include "extras/voting/voting.h"
#include "layouts/prompt_numbers.h"
#include "layouts/session.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// Names are scanned with "%9s" into buffers of NAME_CHARS + 2 bytes, one character more than a
// name may have plus the NUL. A ninth character thus shows that a name is too long instead of
// being cut off unseen.
constexpr size_t NAME_CHARS = 8;
constexpr int FIELD_CHARS = 80;   // vote_sacs, add_sacs, question
constexpr int CHOICE_CHARS = 70;  // one choice
constexpr long ADD_SACS_OFFSET = 81;
constexpr long QUESTION_OFFSET = 162;
constexpr unsigned MAX_OFFERED_NUMBER = 65534;
constexpr int VOTER_LINE_END = 78;
constexpr int AREA_LIMIT = 1000;
constexpr int OPTIONS_SIZE = 96;

// A question name as the caller or the menu gave it: 1 to 8 characters of
// one plain file name without an extension.
bool question_name_ok(const std::string& name)
{
    // A dot is refused so that the ".vte" added by question_path is the sole extension;
    // store_vote_image replaces the text from the last dot to form its temporary name.
    return !name.empty() && name.size() <= NAME_CHARS && name.find('.') == std::string::npos &&
           plain_file_name(name.c_str());
}

bool question_path(const std::string& name, char (&path)[DOS_PATH_SIZE])
{
    if (!question_name_ok(name)) return false;
    return make_caller_path(path, (name + ".vte").c_str(), DIR_SYSTEM) == 0;
}

std::string user_alias()
{
    char alias[sizeof run_state().session.user.alias + 1];
    get_text_field(alias, sizeof alias, run_state().session.user.alias);
    return alias;
}

bool is_guest() { return (run_state().session.user.flags & USERF_GUEST) != 0; }

void print_text(const std::string& text) { out_value_text(text.c_str(), -1); }

// Reads one question whole; false (logged, prompt 9) when it cannot.
bool read_question(const std::string& name, VOTEIMAGE& image, bool report)
{
    char path[DOS_PATH_SIZE];
    if (!question_path(name, path)) return false;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) {
        if (report) {
            log_file_error(path, 2);
            print_prompt(PROMPT_READ_ERROR);
        }
        return false;
    }
    // The file is closed again before the return, so the image is a snapshot that other nodes can
    // outdate. Votes and choices are therefore changed through update_vote_file, which reads the
    // file anew while holding it.
    bool ok = load_vote_image(f, image);
    fclose(f);
    if (!ok) {
        // Damage is logged even when report is false; a failed open is logged just when report is
        // true.
        log_error("Voting question %s is damaged", path);
        if (report) print_prompt(PROMPT_READ_ERROR);
    }
    return ok;
}

std::string name_of_file(const std::string& file)
{
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// An upper-cased key that is one of the letters A..A+count-1 or one of
// extra; 0 when the call ended.
int read_letter(int count, const char* extra)
{
    // Keys outside the wanted set are ignored and the loop waits for the next. The ended call is
    // tested on the whole 16-bit key, before it is cut to its low byte. A zero byte needs its own
    // test because strchr would find the NUL that ends extra. With count 3 and extra "\r", the
    // keys A, B, C and Enter are taken.
    for (;;) {
        uint16_t key = get_key(0);
        if (key == KEY_CALL_ENDED) return 0;
        int c = toupper(key & 0xFF);
        if ((c >= 'A' && c < 'A' + count) || (c != 0 && strchr(extra, c) != nullptr)) {
            out_printf("%c\n", c == '\r' ? ' ' : c);
            return c;
        }
    }
}

std::string read_text(int chars)
{
    char line[FIELD_CHARS + 1] = {};
    input_line(line, static_cast<int16_t>(std::min(chars, FIELD_CHARS)));
    return line;
}

std::string pick_vote_question()
{
    struct ENTRY {
        std::string name;
        std::string question;
    };
    std::vector<ENTRY> entries;
    for (const std::string& file : list_vote_questions()) {
        VOTEIMAGE image;
        std::string name = name_of_file(file);
        // Unreadable questions and those whose vote SACS the user fails are passed over without a
        // message. The numbers shown are positions in entries, so they have no gaps.
        if (!read_question(name, image, false)) continue;
        if (!sacs_test(vote_text(image, 0, 81).c_str(), 0)) continue;
        entries.push_back({name, vote_text(image, QUESTION_OFFSET, 81)});
    }
    if (entries.empty()) {
        print_prompt(PROMPT_NO_VOTE_QUESTS);
        return "";
    }
    std::sort(entries.begin(), entries.end(), [](const ENTRY& a, const ENTRY& b) { return a.name < b.name; });
    for (size_t i = 0; i < entries.size(); ++i) {
        out_printf("%lu. ", static_cast<unsigned long>(i + 1));
        print_text(entries[i].question);
        out_printf("\n");
    }
    print_input_prompt(PROMPT_CHOOSE_VOTE_QUEST);
    unsigned long n = 0;
    std::string chosen;
    // With three entries, 2 picks entries[1]. Zero, a number past the list or no number at all
    // leaves chosen empty, which callers take as nothing picked.
    if (input_scanf("%lu", &n) == 1 && n >= 1 && n <= entries.size()) chosen = entries[n - 1].name;
    reset_paging();
    return chosen;
}

// The data's question name when it has one, else the one picked.
std::string named_or_picked(const char* data)
{
    char name[NAME_CHARS + 2] = {};
    // A first word of nine or more characters is not shortened to a name; like empty data, it
    // leads to the menu.
    if (sscanf(data, "%9s", name) == 1 && strlen(name) <= NAME_CHARS) return name;
    return pick_vote_question();
}

// How the question was reached. The all pass skips questions the user may not or did already vote
// on without a message, while a picked question that fails its SACS says so.
enum VOTEMODE { VOTE_NAMED = 0, VOTE_PICKED = 1, VOTE_ALL_PASS = 2 };

void vote_on_one_question(const std::string& name, int mode)
{
    char path[DOS_PATH_SIZE];
    if (!question_path(name, path)) return;
    VOTEIMAGE image;
    if (!read_question(name, image, true)) return;
    std::string vote_sacs = vote_text(image, 0, 81);
    if (mode == VOTE_PICKED && !sacs_test(vote_sacs.c_str(), 1)) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return;
    }
    if (mode == VOTE_ALL_PASS && !sacs_test(vote_sacs.c_str(), 0)) return;
    std::string add_sacs = vote_text(image, ADD_SACS_OFFSET, 81);
    bool may_add = sacs_test(add_sacs.c_str(), 0) != 0;
    std::string alias = user_alias();
    int current = find_user_vote(image, alias.c_str());
    if (mode == VOTE_ALL_PASS && current != 0) return;
    clear_screen();
    print_text(vote_text(image, QUESTION_OFFSET, 81));
    out_printf("\n");
    for (int c = 1; c <= image.choices; ++c) {
        out_printf("%c%c. ", c == current ? '*' : ' ', 'A' + c - 1);
        print_text(vote_choice(image, c));
        out_printf("\n");
    }
    if (image.choices == 0 && !may_add) return;
    // On a full question '+' is neither offered nor accepted by read_letter, so the letter shown
    // for a new choice never goes past 'Z'.
    if (image.choices >= VOTE_MAX_CHOICES) may_add = false;
    if (current != 0) print_prompt(PROMPT_OLD_CHOICE);
    if (may_add) print_prompt(PROMPT_ADD_CHOICE);
    print_input_prompt(PROMPT_VOTE_ENTER_CHOICE);
    int key = read_letter(image.choices, may_add ? "\r+" : "\r");
    // Enter or an ended call leaves an earlier vote as it was.
    if (key == 0 || key == '\r') return;
    // 'A' gives 1 and 'C' gives 3. For '+' the result has no meaning and is replaced once the new
    // choice is stored.
    int choice = key - 'A' + 1;
    if (key == '+') {
        if (!sacs_test(add_sacs.c_str(), 1)) {
            print_prompt(PROMPT_ACCESS_DENIED);
            return;
        }
        print_input_prompt(PROMPT_ENTER_NEW_CHOICE);
        out_printf("%c. ", 'A' + image.choices);
        std::string text = read_text(CHOICE_CHARS);
        if (text.empty()) return;
        print_prompt(PROMPT_ADDING_CHOICE);
        // The count may have grown on another node since the file was read:
        // a code past the last choice always appends.
        if (update_vote_file(path, text.c_str(), -(VOTE_MAX_CHOICES + 1)) != 1) {
            // A result of 0 ends here as well: other nodes filled the question up to 26 choices
            // while the text was being typed, so nothing was added.
            print_prompt(PROMPT_READ_ERROR);
            return;
        }
        VOTEIMAGE now;
        if (!read_question(name, now, true)) return;
        choice = now.choices;
        log_caller("Added choice %c to voting question %s", 'A' + choice - 1, name.c_str());
    }
    print_prompt(PROMPT_SAVING_ANSWER);
    if (update_vote_file(path, alias.c_str(), choice) < 0) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    run_state().session.mode |= MODE_VOTED;
    log_caller("Voted on %s", name.c_str());
}

// n as the menu gave it: 0 asks, 1 shows no voters, 2 or more shows them.
void ask_show_voters(unsigned& n)
{
    // Callers just test n > 0 afterwards: a menu value of 1 becomes 0, and 2 becomes 1. A value of
    // 0 stays 0 unless the prompt is answered with yes.
    if (n > 0)
        --n;
    else if (prompt_yes_no(PROMPT_SEE_WHO_VOTED, 2) == 1)
        n = 1;
    reset_paging();
}

void show_question_results(const std::string& name, bool show_voters)
{
    if (capture_file == nullptr) clear_screen();
    VOTEIMAGE image;
    if (!read_question(name, image, true)) return;
    if (!sacs_test(vote_text(image, 0, 81).c_str(), 1)) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return;
    }
    print_text(vote_text(image, QUESTION_OFFSET, 81));
    out_printf("\n");
    // Loading recounts the counters, so this equals the number of voter records that are listed
    // below.
    uint32_t total = vote_counter(image, 0);
    print_prompt_fmt(PROMPT_NUM_VOTING, "%ld", static_cast<long>(total));
    print_prompt(PROMPT_VOTE_RESULTS);
    for (int c = 1; c <= image.choices; ++c) {
        std::string text = vote_choice(image, c);
        print_text(text);
        // Pads the choice to 70 columns so that the percentages line up: a text of 12 characters
        // is followed by 58 blanks.
        out_printf("%*s", static_cast<int>(CHOICE_CHARS - std::min<size_t>(text.size(), CHOICE_CHARS)), "");
        // Without votes there is no percentage, which also avoids a division by zero. The product
        // is formed in 64 bits and the quotient is rounded down, so three choices with one vote
        // each show 33% and add up to 99.
        if (total != 0)
            out_printf("%d%%", static_cast<int>(static_cast<uint64_t>(vote_counter(image, c)) * 100 / total));
        out_printf("\n");
        if (!show_voters) continue;
        int column = 0;
        bool any = false;
        // The records are scanned once for each choice, and names come out in record order.
        for (int i = 0; i < voter_count(image); ++i) {
            VOTER v = voter_at(image, i);
            if (v.choice != c) continue;
            std::string voter(v.name, strnlen(v.name, sizeof v.name));
            int width = static_cast<int>(voter.size()) + (any ? 1 : 0);
            if (any) out_printf(",");
            // The width includes the comma already printed, so the comma ends the old line and the
            // name starts the new one. At column 70 a name of 9 characters has width 10; 80 is
            // past 78, so the line breaks.
            if (column + width > VOTER_LINE_END) {
                out_printf("\n");
                column = 0;
            }
            print_text(voter);
            column += width;
            any = true;
        }
        if (any) out_printf("\n");
    }
}

// The new first free number's name for a question: 0, 1, 2 ...
std::string offered_name()
{
    // With files for 0 and 1 present this gives "2". If no number is free the name is empty, which
    // question_path refuses.
    for (unsigned n = 0; n <= MAX_OFFERED_NUMBER; ++n) {
        std::string name = std::to_string(n);
        char path[DOS_PATH_SIZE];
        if (question_path(name, path) && !host_exists(path)) return name;
    }
    return "";
}

void append_field(std::vector<uint8_t>& bytes, const std::string& text, size_t size)
{
    // The field is zero-filled at its full size and takes at most size - 1 characters, so it
    // always ends in a NUL. Fields must be appended in file order, since each starts where the
    // last one ended.
    size_t at = bytes.size();
    bytes.resize(at + size, 0);
    memcpy(bytes.data() + at, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

int vote_command(MENUCMD* command)
{
    set_activity(ACT_VOTE_RESULTS);
    std::string data = command->data;
    if (strcasecmp(data.c_str(), "all") == 0) {
        // In the all pass a guest is turned away silently; for a single question the refusal comes
        // with a prompt, after any picking.
        if (is_guest()) return FEATURE_DONE;
        for (const std::string& file : list_vote_questions()) vote_on_one_question(name_of_file(file), VOTE_ALL_PASS);
        return FEATURE_DONE;
    }
    // Data longer than 8 characters is not taken as a name and leads to the menu instead.
    bool named = !data.empty() && data.size() <= NAME_CHARS;
    std::string name = named ? data : pick_vote_question();
    if (name.empty()) return FEATURE_DONE;
    if (is_guest()) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return FEATURE_DONE;
    }
    vote_on_one_question(name, named ? VOTE_NAMED : VOTE_PICKED);
    return FEATURE_DONE;
}

int show_vote_results_command(MENUCMD* command)
{
    set_activity(ACT_VOTE_POST);
    SESSION& s = run_state().session;
    uint16_t emulation = session_emulation(s);
    char name[NAME_CHARS + 2] = {};
    unsigned n = 0;
    int area = 0;
    // Parts that are missing keep their zeros. "POLL 2 5" gives the name POLL, n 2 (show voters)
    // and area 5; "POLL" alone shows the results on the screen and asks about voters.
    sscanf(command->data, "%9s%u%d", name, &n, &area);
    FILE* msgtmp = nullptr;
    // Posting needs an area from 1 to 999 and a nonzero n, so that ask_show_voters does not have
    // to prompt while output is being captured. If the file cannot be opened, the results simply
    // go to the screen.
    if (area > 0 && area < AREA_LIMIT && n != 0) {
        char path[DOS_PATH_SIZE];
        if (make_path(path, "msgtmp", DIR_TEMP) == 0) msgtmp = shared_open(path, "wb");
        if (msgtmp != nullptr) {
            capture_file = msgtmp;
            set_page_length(0, 0);
            // Changed just for the captured text; the saved emulation is put back below.
            if (emulation == MODE_EMU_AVATAR) set_session_emulation(s, MODE_EMU_ANSI);
        }
    }
    std::string given = name;
    if (strcasecmp(name, "all") == 0) {
        ask_show_voters(n);
        for (const std::string& file : list_vote_questions()) show_question_results(name_of_file(file), n > 0);
    } else if (!given.empty() && given.size() <= NAME_CHARS) {
        ask_show_voters(n);
        show_question_results(given, n > 0);
    } else {
        if (!given.empty()) ask_show_voters(n);
        std::string picked = pick_vote_question();
        if (!picked.empty()) show_question_results(picked, n > 0);
    }
    if (msgtmp != nullptr) {
        // The capture must end before the file is closed, or later output would go to a closed
        // stream. Closing comes before posting so that the buffered text has reached the file.
        capture_file = nullptr;
        set_session_emulation(s, emulation);
        fclose(msgtmp);
        char options[OPTIONS_SIZE];
        snprintf(options, sizeof options, "/A%d/S\"Voting Results\"/T\"All\"/C/N", area);
        message_base().post_message(options, -2);
        reset_paging();
    }
    return FEATURE_DONE;
}

int create_vote_question_command(MENUCMD* command)
{
    std::string name = command->data;
    if (name.empty() || name.size() > NAME_CHARS) {
        std::string offer = offered_name();
        print_input_text("Enter 8 character filename(RET for %s):", offer.c_str());
        name = read_text(NAME_CHARS);
        if (name.empty()) name = offer;
    }
    char path[DOS_PATH_SIZE];
    if (!question_path(name, path)) {
        out_printf("Error creating voting question\n");
        return FEATURE_DONE;
    }
    if (host_exists(path)) {
        out_printf("Question exists. Erase ?");
        if (get_yes_no(2) != 1) return FEATURE_DONE;
    }
    // The new file is built in memory first. Giving up without a choice leaves an existing
    // question untouched, even after its erasure was agreed to.
    std::vector<uint8_t> bytes;
    out_printf("Enter SACS to vote on question:\n");
    append_field(bytes, read_text(FIELD_CHARS), 81);
    out_printf("\nEnter SACS to add choices:\n");
    append_field(bytes, read_text(FIELD_CHARS), 81);
    out_printf("\nEnter the question:\n");
    append_field(bytes, read_text(FIELD_CHARS), 81);
    // The three texts fill 243 bytes; 27 zero counters of 4 bytes bring the size to 351, where the
    // choices must begin.
    bytes.resize(bytes.size() + 4 * VOTE_COUNTERS, 0);
    int choices = 0;
    while (choices < VOTE_MAX_CHOICES) {
        out_printf("\nEnter choice %u:", static_cast<unsigned>(choices + 1));
        std::string text = read_text(CHOICE_CHARS);
        // An empty answer ends the list. It could not be stored as a choice anyway, since a record
        // starting with 0 is the terminator.
        if (text.empty()) break;
        append_field(bytes, text, VOTE_CHOICE_SIZE);
        ++choices;
    }
    // A question without choices is never kept.
    if (choices == 0) return FEATURE_DONE;
    // The terminator record, without which load_vote_image refuses the file. A new question with
    // two choices has 351 + 3 * 71 = 564 bytes.
    bytes.resize(bytes.size() + VOTE_CHOICE_SIZE, 0);
    FILE* f = shared_open(path, "wb");
    if (f == nullptr) {
        out_printf("Error creating voting question\n");
        log_file_error(path, 5);
        return FEATURE_DONE;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may first fail to be written here, so a failed close counts as a failed write.
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        out_printf("Error creating voting question\n");
        log_file_error(path, 5);
        host_unlink(path);
        return FEATURE_DONE;
    }
    log_caller("Created voting question:%s", name.c_str());
    out_printf("\nQuestion created.\n");
    return FEATURE_DONE;
}

int delete_vote_choice_command(MENUCMD* command)
{
    // Data "<name> <letter>" deletes without asking; else both are asked.
    char name[NAME_CHARS + 2] = {};
    char letter = 0;
    std::string question;
    int key = 0;
    if (sscanf(command->data, "%9s %c", name, &letter) == 2 && strlen(name) <= NAME_CHARS && isalpha(letter)) {
        question = name;
        key = toupper(letter);
    } else {
        question = pick_vote_question();
        if (question.empty()) return FEATURE_DONE;
        print_input_prompt(PROMPT_DELETE_VOTE_CHOICE);
        // The question is not loaded yet, so any letter is accepted here; one past its last choice
        // is dropped below.
        key = read_letter(VOTE_MAX_CHOICES, "");
        if (key == 0) return FEATURE_DONE;
    }
    char path[DOS_PATH_SIZE];
    VOTEIMAGE image;
    if (!question_path(question, path) || !read_question(question, image, false)) return FEATURE_DONE;
    if (!sacs_test(vote_text(image, 0, 81).c_str(), 1)) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return FEATURE_DONE;
    }
    int n = key - 'A' + 1;
    if (n > image.choices) return FEATURE_DONE;
    // Letter C sends code -3. Should another node have removed choices since the check, the code
    // could mean "append" instead, but the empty text makes add_choice refuse and the result is 0.
    if (update_vote_file(path, "", -n) == 1) {
        log_caller("Deleted choice %c from %s", key, question.c_str());
        print_prompt(PROMPT_DELETED);
    }
    return FEATURE_DONE;
}

// Commands 174 to 177: mode 0 vote SACS, 1 add SACS, 2 question, 3 a choice.
int modify_vote_question_command(MENUCMD* command)
{
    int mode = command->command - CMD_VOTE_SET_SACS;
    std::string question = named_or_picked(command->data);
    char path[DOS_PATH_SIZE];
    if (question.empty() || !question_path(question, path)) return FEATURE_DONE;
    // The file stays open from here until after the store, also while the caller types.
    // store_vote_image relies on this: the image written back must still be the current one.
    FILE* f = open_vote_file(path);
    if (f == nullptr) {
        log_file_error(path, 2);
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    VOTEIMAGE image;
    if (!load_vote_image(f, image)) {
        fclose(f);
        log_error("Voting question %s is damaged", path);
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    // Stays negative when no field was chosen, so that nothing is written.
    long offset = -1;
    size_t size = 81;
    std::string text;
    if (mode == 0 || mode == 1) {
        out_printf(mode == 0 ? "Enter new SACS to vote on question:\n" : "Enter new SACS to add choices:\n");
        text = read_text(FIELD_CHARS);
        offset = mode == 0 ? 0 : ADD_SACS_OFFSET;
    } else if (mode == 2) {
        out_printf("Enter new question(RET for ");
        print_text(vote_text(image, QUESTION_OFFSET, 81));
        out_printf("):");
        text = read_text(FIELD_CHARS);
        offset = QUESTION_OFFSET;
    } else {
        out_printf("Enter choice to modify:");
        int key = read_letter(VOTE_MAX_CHOICES, "");
        int n = key - 'A' + 1;
        // After an ended call key is 0 and n is negative, which would pass the upper limit alone.
        if (key != 0 && n <= image.choices) {
            out_printf("Enter choice(old one:");
            print_text(vote_choice(image, n));
            out_printf("):\n");
            text = read_text(CHOICE_CHARS);
            // Choice 2 starts at 351 + 71 = 422.
            offset = VOTE_CHOICES_OFFSET + static_cast<long>(n - 1) * VOTE_CHOICE_SIZE;
            size = VOTE_CHOICE_SIZE;
        }
    }
    // An empty answer never clears a field.
    if (offset >= 0 && !text.empty()) {
        // Clearing the field first keeps the tail of a longer old text from surviving. The image
        // keeps its length, so choices, counters and voters stay in place.
        memset(image.bytes.data() + offset, 0, size);
        memcpy(image.bytes.data() + offset, text.data(), std::min(text.size(), size - 1));
        if (!store_vote_image(path, image)) log_error("Unable to rewrite voting question %s", path);
    }
    fclose(f);
    return FEATURE_DONE;
}

int check_unvoted_command(MENUCMD* command)
{
    std::string alias = user_alias();
    for (const std::string& file : list_vote_questions()) {
        VOTEIMAGE image;
        if (!read_question(name_of_file(file), image, false)) continue;
        if (!sacs_test(vote_text(image, 0, 81).c_str(), 0)) continue;
        // One open question is enough: the data is printed once and the search ends.
        if (find_user_vote(image, alias.c_str()) == 0) {
            out_printf("%s", command->data);
            return FEATURE_DONE;
        }
    }
    return FEATURE_DONE;
}

int delete_vote_question_command(MENUCMD*)
{
    std::string question = pick_vote_question();
    char path[DOS_PATH_SIZE];
    if (!question.empty() && question_path(question, path)) {
        // Opening the file first waits for a node that is updating it. A node that gets its handle
        // after the removal finds that the path no longer leads to its file and tries again in
        // open_vote_file.
        FILE* f = open_vote_file(path);
        if (f == nullptr) return FEATURE_DONE;
        host_unlink(path);
        fclose(f);
        log_caller("Deleted voting question %s", question.c_str());
    }
    return FEATURE_DONE;
}
