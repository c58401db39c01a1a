// Running a questionnaire script and showing its answers.
//
// Answers are typed by callers: \L shows them and the answers view prints
// the answers file as text, so a display code in an answer never runs.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "extras/questionnaires/questionnaires.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_codes.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int SCRIPT_LINE_SIZE = 255;
constexpr int ANSWER_LINE_SIZE = 80;
constexpr size_t VALUE_CHARS = 81;
constexpr int DEFAULT_ANSWER_CHARS = 80;
// Names in the command data are scanned with room for one character more, so that a nine-character
// name reaches quest_path and is refused there instead of being cut to another name of eight.
constexpr size_t NAME_CHARS = 8;
constexpr int USER_NAME_CHARS = 35;
constexpr const char* HEADER_LEAD = "*** ";
// Part of the stored header that is_header_of compares: with another spelling here, records
// already written would no longer be found.
constexpr const char* ANSWERED = " answered questionaire on ";
// A script that runs this many lines without waiting for the caller is
// looping (a \G back to a label above it): it is ended and logged.
constexpr long LINES_WITHOUT_INPUT = 100000;

// Set by \U: OFF keeps answers as typed, ON gives words a capital with lower case behind it, ALL
// makes the text upper case. For \C, ON and ALL work alike.
enum CASEMODE { CASE_OFF, CASE_ON, CASE_ALL };

// The state of one run, handed from command to command. answer_questionnaire_command opens and
// closes both files. vars holds just the numbers that were set, so an unset variable can be told
// from an empty one.
struct RUN {
    FILE* script;
    FILE* answers;
    std::map<int, std::string> vars;
    CASEMODE mode = CASE_OFF;
    // Lines run_script has read since the last input or menu command. A command that waits for the
    // caller must set it back to 0, or a long script would count as looping.
    long idle_lines = 0;
};

bool call_ended() { return run_state().session.logged_off != 0; }

std::string alias()
{
    char a[sizeof run_state().session.user.alias + 1];
    get_text_field(a, sizeof a, run_state().session.user.alias);
    return a;
}

bool quest_path(const std::string& name, const char* ext, char (&path)[DOS_PATH_SIZE])
{
    if (name.empty() || name.size() > NAME_CHARS || name.find('.') != std::string::npos) return false;
    return make_caller_path(path, (name + ext).c_str(), DIR_SYSTEM) == 0;
}

void set_var(RUN& run, int n, std::string text)
{
    if (text.size() > VALUE_CHARS - 1) text.resize(VALUE_CHARS - 1);
    run.vars[n] = text;
}

std::string by_case(std::string text, CASEMODE mode)
{
    bool word_start = true;
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (mode == CASE_ALL)
            c = static_cast<char>(toupper(u));
        else if (mode == CASE_ON)
            c = static_cast<char>(word_start ? toupper(u) : tolower(u));
        // Nothing but a blank starts a new word: with CASE_ON "mary-ann smith" becomes "Mary-ann
        // Smith".
        word_start = c == ' ';
    }
    return text;
}

// A decimal number at p (none: deflt); p moves past it.
int number_at(const char*& p, int deflt)
{
    if (!isdigit(static_cast<unsigned char>(*p))) return deflt;
    long v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        // Once v has reached 100000, further digits are passed over but dropped, so the value
        // cannot overflow: 1234567 gives 123456.
        if (v < 100000) v = v * 10 + (*p - '0');
        ++p;
    }
    return static_cast<int>(v);
}

const char* skip_blanks(const char* p)
{
    while (*p == ' ') ++p;
    return p;
}

// The next script line, trimmed as the language reads it; false at the end.
bool next_line(FILE* f, std::string& line)
{
    char buf[SCRIPT_LINE_SIZE];
    if (read_line(buf, sizeof buf, f) == nullptr) return false;
    size_t n = strlen(buf);
    while (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    const char* p = skip_blanks(buf);
    line = p;
    // One backslash at the end goes, and the blanks before it stay: "Name: \" becomes "Name: ".
    if (!line.empty() && line.back() == '\\') line.pop_back();
    return true;
}

bool is_command(const std::string& line, char c)
{
    return line.size() >= 2 && line[0] == '\\' && toupper(static_cast<unsigned char>(line[1])) == c;
}

// Skips to the \E of the block the false \I opened; false at the end.
bool skip_block(RUN& run)
{
    // Counts open blocks, so that an inner \E does not end the skipping: for the lines \I, \E, \E
    // the depth runs 1, 2, 1, 0. Without the last \E the script is read to its end and the run is
    // over.
    int depth = 1;
    std::string line;
    while (next_line(run.script, line)) {
        if (is_command(line, 'I')) ++depth;
        if (is_command(line, 'E') && --depth == 0) return true;
    }
    return false;
}

bool find_label(RUN& run, const std::string& label)
{
    std::string line;
    // The first pass searches from the current line down, the second from the top, which is how \G
    // jumps backwards. Of two equal labels the next one below therefore wins. The whole line
    // behind the colon must match, ignoring case: \Gstart finds :START. A missing label ends the
    // run.
    for (int pass = 0; pass < 2; ++pass) {
        while (next_line(run.script, line))
            if (line[0] == ':' && strcasecmp(line.c_str() + 1, label.c_str()) == 0) return true;
        if (pass == 0) rewind(run.script);
    }
    return false;
}

bool condition_holds(RUN& run, const char* args)
{
    const char* p = args;
    int var = number_at(p, 1);
    if (*p != ' ') return false;
    p = skip_blanks(p);
    // Without an operator the test is for equality. The two-character operators come first, since
    // a test for < alone would split <= and leave its = in the value.
    enum { EQ, NE, LT, LE, GT, GE } op = EQ;
    if (p[0] == '!' && p[1] == '=')
        op = NE, p += 2;
    else if (p[0] == '<' && p[1] == '=')
        op = LE, p += 2;
    else if (p[0] == '>' && p[1] == '=')
        op = GE, p += 2;
    else if (p[0] == '<')
        op = LT, ++p;
    else if (p[0] == '>')
        op = GT, ++p;
    else if (p[0] == '=')
        ++p;
    p = skip_blanks(p);
    std::string value;
    // #n stands for another variable's text, empty if that one is unset; otherwise the script's
    // own text is used with its display codes expanded.
    if (p[0] == '#') {
        const char* q = p + 1;
        auto it = run.vars.find(number_at(q, 0));
        if (it != run.vars.end()) value = it->second;
    } else {
        char expanded[CODE_TEXT_SIZE * 2];
        expand_display_codes(p, expanded, sizeof expanded);
        value = expanded;
    }
    auto it = run.vars.find(var);
    // An unset variable fails the test whatever the operator, != included.
    if (it == run.vars.end()) return false;
    // This compares bytes, not numbers: case counts, and "10" sorts before "9".
    int c = strcmp(value.c_str(), it->second.c_str());
    switch (op) {
    case EQ: return c == 0;
    case NE: return c != 0;
    case LT: return c < 0;
    case LE: return c <= 0;
    case GT: return c > 0;
    case GE: return c >= 0;
    }
    return false;
}

// The rest of the arguments behind the first blank; false without one.
bool after_blank(const char* args, std::string& rest, bool skip)
{
    const char* blank = strchr(args, ' ');
    if (blank == nullptr) return false;
    // \C passes false for skip, so further blanks stay in its key list and the blank key can be a
    // choice.
    rest = skip ? skip_blanks(blank + 1) : blank + 1;
    return true;
}

// One command line; false ends the run.
bool run_command(RUN& run, const std::string& line)
{
    // Needs a line of at least two characters, which run_script checks; args is then at worst an
    // empty text.
    char c = static_cast<char>(toupper(static_cast<unsigned char>(line[1])));
    const char* args = line.c_str() + 2;
    std::string rest;
    switch (c) {
    // The length comes before the variable: "\A 20 3" reads up to 20 characters into variable 3, a
    // bare \A up to 80 into variable 1. With a length outside 1 to 80 the line does nothing.
    case 'A': {
        const char* p = skip_blanks(args);
        int length = number_at(p, DEFAULT_ANSWER_CHARS);
        p = skip_blanks(p);
        int var = number_at(p, 1);
        if (length < 1 || length > DEFAULT_ANSWER_CHARS) return true;
        char answer[DEFAULT_ANSWER_CHARS + 1] = {};
        input_line(answer, static_cast<int16_t>(length));
        run.idle_lines = 0;
        reset_paging();
        set_color(1);
        set_var(run, var, by_case(answer, run.mode));
        return true;
    }
    case 'C': {
        const char* p = args;
        int var = number_at(p, 1);
        if (!after_blank(p, rest, false)) return true;
        // With a case mode set, list and key are both made upper case, so "yn" takes y or Y and
        // stores Y.
        if (run.mode != CASE_OFF) rest = by_case(rest, CASE_ALL);
        // No key could match an empty list, and the loop below would wait until the call ended.
        if (rest.empty()) return true;
        for (;;) {
            uint16_t key = get_key(0);
            if (key == KEY_CALL_ENDED || call_ended()) return false;
            int k = key & 0xFF;
            if (run.mode != CASE_OFF) k = toupper(k);
            if (k != 0 && rest.find(static_cast<char>(k)) != std::string::npos) {
                out_printf("%c\n", k);
                reset_paging();
                set_var(run, var, std::string(1, static_cast<char>(k)));
                break;
            }
        }
        run.idle_lines = 0;
        return true;
    }
    case '#': {
        const char* p = args;
        int var = number_at(p, 0);
        // \# and \= have no default variable: without a number above 0 the line does nothing.
        if (!after_blank(p, rest, true) || var <= 0) return true;
        char out[SCRIPT_LINE_SIZE] = {};
        masked_input(rest.c_str(), out, sizeof out);
        run.idle_lines = 0;
        set_var(run, var, out);
        return true;
    }
    case '=': {
        const char* p = args;
        int var = number_at(p, 0);
        if (after_blank(p, rest, true) && var > 0) set_var(run, var, rest);
        return true;
    }
    case 'U': {
        std::string up = by_case(line, CASE_ALL);
        if (up.find("ON") != std::string::npos)
            run.mode = CASE_ON;
        else if (up.find("OFF") != std::string::npos)
            run.mode = CASE_OFF;
        else if (up.find("ALL") != std::string::npos)
            run.mode = CASE_ALL;
        return true;
    }
    case 'L': {
        const char* p = skip_blanks(args);
        auto it = run.vars.find(number_at(p, 1));
        if (it != run.vars.end()) out_value_text(it->second.c_str(), -1);
        return true;
    }
    case 'W': write_display_codes(args, run.answers); return true;
    case 'O': {
        const char* p = args;
        auto it = run.vars.find(number_at(p, 1));
        // The caller's text is written as it stands; just the script's own text behind the blank
        // goes through write_display_codes.
        if (it != run.vars.end()) fputs(it->second.c_str(), run.answers);
        if (*p == ' ') write_display_codes(p + 1, run.answers);
        return true;
    }
    // If the condition holds, the run goes on with the next line and later passes the \E, which
    // does nothing by itself. If not, skip_block moves the script behind the matching \E.
    case 'I': return condition_holds(run, args) || skip_block(run);
    case 'E': return true;
    case 'G': return find_label(run, args);
    case 'M': {
        const char* p = skip_blanks(args);
        MENUCMD cmd = {};
        cmd.command = static_cast<uint16_t>(number_at(p, 0));
        std::string data;
        if (*p == ' ') data = p + 1;
        // cmd merely points to the text, so data has to live until run_menu_command has returned.
        cmd.data = data.data();
        cmd.data_len = static_cast<uint16_t>(data.size());
        run_menu_command(&cmd, 0);
        run.idle_lines = 0;
        return true;
    }
    case 'Q': return false;
    // An unknown letter prints the line without its backslash: "\Hello" shows "Hello". A word that
    // begins with a command letter runs that command instead: "\Good" looks for the label "ood".
    default: out_printf("%s", line.c_str() + 1); return true;
    }
}

void run_script(RUN& run)
{
    std::string line;
    while (!call_ended() && next_line(run.script, line)) {
        if (++run.idle_lines > LINES_WITHOUT_INPUT) {
            log_error("Questionnaire ended: %ld lines without a question", LINES_WITHOUT_INPUT);
            return;
        }
        if (line.empty()) continue;
        if (line[0] == ':' || line[0] == ';') continue;
        if (line[0] != '\\') {
            out_printf("%s", line.c_str());
            continue;
        }
        // next_line drops one backslash, so a line of two leaves a single one, too short for
        // run_command.
        if (line.size() < 2) continue;
        if (!run_command(run, line)) return;
    }
}

// The record header of user in a line; the line must begin with "*** ".
bool is_header_of(const char* line, const std::string& user)
{
    if (strncmp(line, HEADER_LEAD, 4) != 0) return false;
    // The fixed words directly follow the name, so "Ann" does not match a record of "Anna"; the
    // date behind them is not compared.
    std::string head = user + ANSWERED;
    return strncasecmp(line + 4, head.c_str(), head.size()) == 0;
}

// The caller's earlier record: 1 found (its header offset in *at), 0 none.
int find_record(FILE* f, const std::string& user, long* at)
{
    char line[ANSWER_LINE_SIZE];
    for (;;) {
        // Taken before the read, so that it is the offset of the header's first character, from
        // which the old header is overwritten later.
        long pos = ftell(f);
        if (read_line(line, sizeof line, f) == nullptr) return 0;
        if (is_header_of(line, user)) {
            *at = pos;
            return 1;
        }
    }
}

void show_line(const char* line)
{
    out_value_text(line, -1);
    out_printf("\n");
}

}  // namespace

// Each # in the mask asks for a digit, and other characters are filled in and echoed without a
// key: with "###-####" the keys 5551234 give "555-1234", the dash appearing right after the third
// 5. Enter is ignored until the mask is full. size must be at least 1, for the terminator.
void masked_input(const char* mask, char* out, size_t size)
{
    size_t len = std::min(strlen(mask), size - 1);
    size_t n = 0;
    auto fill_fixed = [&]() {
        while (n < len && mask[n] != '#') {
            out_char(static_cast<uint8_t>(mask[n]));
            out[n] = mask[n];
            ++n;
        }
    };
    fill_fixed();
    for (;;) {
        uint16_t key = get_key(0);
        if (key == KEY_CALL_ENDED || call_ended()) {
            // A call that ends midway still leaves a terminated text of what was entered so far.
            out[n] = '\0';
            return;
        }
        int k = key & 0xFF;
        if (k == '\r' && n >= len) break;
        if ((k == '\b' || k == 0x7F) && n > 0) {
            do {
                out_printf("\b \b");
                --n;
            } while (n > 0 && mask[n] != '#');
            continue;
        }
        if (n < len && isdigit(k)) {
            out_char(static_cast<uint8_t>(k));
            out[n++] = static_cast<char>(k);
            fill_fixed();
        }
    }
    out[n] = '\0';
    out_printf("\n");
}

int answer_questionnaire_command(MENUCMD* command)
{
    char name[NAME_CHARS + 2] = {};
    char second[4] = {};
    int words = sscanf(command->data, "%9s %3s", name, second);
    if (words < 1) return FEATURE_DONE;
    // With ? as the second word a questionnaire can be answered once: an earlier record ends the
    // command without the question whether to answer again.
    bool once = words == 2 && second[0] == '?';
    char qst[DOS_PATH_SIZE];
    char asw[DOS_PATH_SIZE];
    if (!quest_path(name, ".qst", qst) || !quest_path(name, ".asw", asw)) {
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    std::string user = alias();
    FILE* old = shared_open(asw, "r+t");
    if (old != nullptr) {
        long at = 0;
        if (find_record(old, user, &at) == 1) {
            if (once || prompt_yes_no(PROMPT_ANSWER_QUEST_AGAIN, 2) != 1) {
                fclose(old);
                return FEATURE_DONE;
            }
            // The old header loses the blank behind "***": same length, no
            // longer a record header, its answers kept.
            std::string head = user + ANSWERED;
            if (fseek(old, at + 3, SEEK_SET) == 0) fputs(head.c_str(), old);
        }
        fclose(old);
    }
    // The script is opened before the answers, because mode "at" creates a missing file and a
    // questionnaire without a script should not leave one behind.
    FILE* script = shared_open(qst, "rt");
    if (script == nullptr) {
        log_file_error(qst, 2);
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    FILE* answers = shared_open(asw, "at");
    if (answers == nullptr) {
        fclose(script);
        log_file_error(asw, 5);
        print_prompt(PROMPT_WRITE_ERROR);
        return FEATURE_DONE;
    }
    time_t now = host_now();
    char when[32] = {};
    struct tm local;
    localtime_r(&now, &local);
    asctime_r(&local, when);
    // asctime_r puts a newline behind its 24 characters; the precision cuts it off, so the header
    // stays on one line.
    fprintf(answers, "%s%s%s%.24s ***\n", HEADER_LEAD, user.c_str(), ANSWERED, when);
    set_activity(ACT_QUESTIONNAIRE);
    RUN run{script, answers, {}, CASE_OFF, 0};
    run_script(run);
    fclose(script);
    // Buffered answers may reach the disk at the close, so a failed write can show here for the
    // first time.
    if (fclose(answers) != 0) log_file_error(asw, 5);
    log_caller("Answered questionaire:%s", name);
    return FEATURE_DONE;
}

// The second word chooses whose answers are shown: none the caller's own, "all" the whole file, ?
// a name asked for, a word beginning with V the user in var_user. Another word leaves the name
// empty and nothing is shown. Without data both the questionnaire and the user are asked for.
int view_answers_command(MENUCMD* command)
{
    char name[NAME_CHARS + 2] = {};
    char who[USER_NAME_CHARS + 1] = {};
    int words = sscanf(command->data, "%9s %35s", name, who);
    if (words < 1) {
        print_input_prompt(PROMPT_ENTER_QUEST_NAME);
        input_line(name, NAME_CHARS);
        if (name[0] == '\0') return FEATURE_DONE;
        strcpy(who, "?");
    }
    std::string user;
    bool all = strcasecmp(who, "all") == 0;
    if (!all) {
        if (who[0] == '\0') {
            user = alias();
        } else if (who[0] == '?') {
            print_input_prompt(PROMPT_ENTER_NAME_NUM);
            char typed[USER_NAME_CHARS + 1] = {};
            input_line(typed, USER_NAME_CHARS);
            user = typed;
        } else if (who[0] == 'V' || who[0] == 'v') {
            char v[sizeof run_state().session.var_user + 1];
            get_text_field(v, sizeof v, run_state().session.var_user);
            user = v;
        }
        if (user.empty()) return FEATURE_DONE;
    }
    char asw[DOS_PATH_SIZE];
    FILE* f = quest_path(name, ".asw", asw) ? shared_open(asw, "rt") : nullptr;
    if (f == nullptr) {
        log_file_error(asw, 2);
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    char line[ANSWER_LINE_SIZE];
    bool in_record = false;
    while (read_line(line, sizeof line, f) != nullptr) {
        if (all) {
            show_line(line);
            continue;
        }
        // The order of these tests matters. The next header ends the record before it could be
        // shown, and in_record is set last, so the user's own header line is not shown either. The
        // file is read no further than the first matching record.
        bool header = strncmp(line, HEADER_LEAD, 4) == 0;
        if (in_record && header) break;
        if (in_record) show_line(line);
        if (!in_record && is_header_of(line, user)) in_record = true;
    }
    fclose(f);
    return FEATURE_DONE;
}
