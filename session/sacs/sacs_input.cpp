/*
 * Evaluates the SACS conditions that question the caller: a typed secret, the last four characters
 * of the phone number, the whole number, a yes/no answer or a pause. sacs_input_condition reads
 * the form and moves the position, then ask_hidden prints the prompt and compares what was typed.
 * The result is 1 for true, 0 for false, 2 when a question would be needed but input is not
 * allowed, and -1 after a malformed form was logged.
 */
#include "session/sacs/sacs_input.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/terminal/terminal.h"
#include "session/providers/caller_questions.h"
#include "session/sacs/sacs.h"
#include "session/users/user_input.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int HIDDEN_MAX = 80;
constexpr int PAUSE_ENTER_OR_BLANK = 2;

struct IFFORM {
    const char* word;  // IP: text before the first backquote
    size_t word_len;
    const char* prompt;  // text between the backquotes
    size_t prompt_len;
    size_t close;  // position of the closing backquote
};

// The backquoted prompt after position from; false when a backquote is missing.
bool read_if_form(const char* text, size_t from, IFFORM* f)
{
    const char* open = strchr(text + from, '`');
    if (!open) return false;
    const char* close = strchr(open + 1, '`');
    if (!close) return false;
    // Both pointers lead into text and have no terminator of their own, so they need their lengths
    // and are valid only as long as text is. For "ab`Hi`" read from 0, both lengths are 2 and
    // close is 5.
    f->word = text + from;
    f->word_len = static_cast<size_t>(open - (text + from));
    f->prompt = open + 1;
    f->prompt_len = static_cast<size_t>(close - open - 1);
    f->close = static_cast<size_t>(close - text);
    return true;
}

// The precision stops the output before the closing backquote.
void print_if_prompt(const IFFORM& f) { out_printf("%.*s", static_cast<int>(f.prompt_len), f.prompt); }

// The secret a caller must type for IP: a word, or "\n" for password n of
// the configuration.
void ip_secret(const IFFORM& f, char* out, size_t size)
{
    // Digits 1 to 4 select entries 0 to 3, so "\2" reads passwords[1]. Any other word, "\5"
    // included, is compared as it is written.
    if (f.word_len == 2 && f.word[0] == '\\' && f.word[1] >= '1' && f.word[1] <= '4') {
        const CONFIG& c = run_state().config;
        get_text_field(out, size, c.passwords[f.word[1] - '1'], sizeof c.passwords[0]);
        return;
    }
    snprintf(out, size, "%.*s", static_cast<int>(f.word_len), f.word);
}

int ask_hidden(const IFFORM& f, const USERREC* user, char kind)
{
    print_if_prompt(f);
    char typed[HIDDEN_MAX + 1] = {};
    if (kind == '4') {
        input_password(typed, 4);
        size_t len = strnlen(user->phone, sizeof user->phone);
        // A stored number shorter than four characters fails first, since the pointer would
        // otherwise start before the field. For 555-1234 the caller must type 1234.
        return len >= 4 && strcmp(typed, user->phone + len - 4) == 0;
    }
    if (kind == 'H') {
        input_phone(typed, 0);
        char phone[sizeof user->phone];
        get_text_field(phone, sizeof phone, user->phone);
        // An empty entry is refused even when the stored number is empty too, which strcmp alone
        // would accept as equal.
        return typed[0] && strcmp(typed, phone) == 0;
    }
    input_password(typed, HIDDEN_MAX);
    char secret[HIDDEN_MAX + 1];
    ip_secret(f, secret, sizeof secret);
    return strcmp(typed, secret) == 0;
}

}  // namespace

int sacs_input_condition(const char* text, size_t* pos, const USERREC* user, int allow_input)
{
    // The cast matters because toupper is undefined for negative character values other than EOF.
    char kind = static_cast<char>(toupper(static_cast<unsigned char>(text[*pos + 1])));
    // The text ended before the kind letter. The position stays put, so it does not land on the
    // terminator.
    if (!kind) return allow_input ? 0 : 2;
    ++*pos;
    if (kind == '4' || kind == 'H' || kind == 'P') {
        IFFORM f{};
        if (!read_if_form(text, *pos + 1, &f)) {
            log_error("Illegal If statement");
            return -1;
        }
        if (kind != 'P') {
            f.word_len = 0;
            // These kinds take no word, so the opening backquote must directly follow the letter:
            // "4`Digits?`" is accepted, "4x`Digits?`" is logged and gives -1.
            if (f.word != f.prompt - 1) {
                log_error("Illegal If statement");
                return -1;
            }
        }
        *pos = f.close;
        // Tested only after the form was read, so a malformed one is reported even without input,
        // and the position already stands on the closing backquote.
        if (!allow_input) return 2;
        return ask_hidden(f, user, kind) ? 1 : 0;
    }
    if (!allow_input) return 2;
    if (kind == 'Y') return caller_questions().yes_no(PROMPT_YESNO, 0) == 1;
    if (kind == 'W') return caller_questions().pause(PAUSE_ENTER_OR_BLANK) == 1;
    // An unknown kind is false when input is allowed; without input it has already returned 2
    // above.
    return 0;
}
