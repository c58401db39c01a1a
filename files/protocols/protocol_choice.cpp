/*
 * Lets the caller choose a transfer protocol by key, or finds the one kept in the user record.
 * select_protocol serves both: a mode of 0 or more lists the records that offered() allows and
 * asks for a key, while a negative mode is a negated key passed to find_protocol_by_key without
 * any listing. ask_protocol_key uses the first form and get_protocol_name the second. Both forms
 * apply the SACS test.
 */
#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <cctype>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/records/runstate.h"

namespace {

constexpr char ENTER = '\r';

void copy_text(char* out, size_t size, const char* text)
{
    // With size 0 the subtraction below would wrap round to a huge count.
    if (size == 0) return;
    strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

// The listing filter of a direction (mode 0 upload, 1 download, 3 the
// default for both).
bool offered(const PROTOCOL& p, int16_t mode)
{
    if (!protocol_sacs_passes(p.sacs)) return false;
    bool upload = p.upload_cmd[0] != '\0';
    // A built-in protocol can send without a command, but uploads still need one, so a record with
    // neither command is offered for downloads only.
    bool download = p.download_cmd[0] != '\0' || get_internal_protocol(&p) != 0;
    if (mode == PROTOSEL_UPLOAD) return upload;
    if (mode == PROTOSEL_DOWNLOAD) return download;
    if (mode == PROTOSEL_DEFAULT) return upload && download;
    return false;
}

bool call_ended() { return run_state().session.logged_off != 0; }

}  // namespace

int16_t protocol_sacs_passes(const char* sacs) { return sacs_test(sacs, 0) ? 1 : 0; }

int16_t select_protocol(int16_t mode, PROTOCOL* out)
{
    if (mode < 0) return find_protocol_by_key(static_cast<char>(-mode), out);
    FILE* f = open_protocol_file("rb");
    if (f == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return -1;
    }
    int32_t count = read_protocol_count(f);
    if (count <= 0) {
        fclose(f);
        return -1;
    }
    print_prompt(PROMPT_PROTOCOL_HEADER);
    PROTOCOL p;
    int32_t records = 0;
    // records ends as the number of records actually read, including those not offered, and bounds
    // the search below when the file is shorter than its count.
    for (int32_t i = 0; i < count && read_protocol_record(f, i, &p) == 0; ++i, ++records) {
        if (!offered(p, mode)) continue;
        char name[sizeof p.name];
        get_text_field(name, sizeof name, p.name);
        char key[2] = {p.key, '\0'};
        // The key first: the list is headed "Key  Protocol".
        const char* data[] = {key, name};
        print_prompt_data(PROMPT_PROTOCOL_FORMAT, 2, data);
    }
    for (;;) {
        print_input_prompt(PROMPT_SELECT_PROTOCOL);
        char c = static_cast<char>(std::toupper(get_char()));
        // The ended call is tested here because the loop would otherwise go on prompting with
        // nobody there.
        if (c == ENTER || c == '\0' || call_ended()) {
            out_printf("\n");
            fclose(f);
            return -1;
        }
        // The listing's filter is applied again, so a key that was not shown cannot be chosen. An
        // unknown key falls through to a new prompt.
        for (int32_t i = 0; i < records && read_protocol_record(f, i, &p) == 0; ++i) {
            if (p.key != c || !offered(p, mode)) continue;
            out_printf("%c\n", c);
            reset_paging();
            fclose(f);
            *out = p;
            return 0;
        }
    }
}

char ask_protocol_key()
{
    PROTOCOL p;
    return select_protocol(PROTOSEL_DEFAULT, &p) == 0 ? p.key : '\0';
}

void get_protocol_name(const char* default_text, char* out, size_t size)
{
    USERREC& user = run_state().session.user;
    if (user.protocol != 0) {
        PROTOCOL found;
        // The stored key is negated to select the lookup form: 'Z', which is 90, is passed as -90.
        if (select_protocol(static_cast<int16_t>(-static_cast<int16_t>(user.protocol)), &found) == 0) {
            char name[sizeof found.name];
            get_text_field(name, sizeof name, found.name);
            copy_text(out, size, name);
            return;
        }
    }
    // Reached with no stored key or one that is no longer found; clearing it spares later calls
    // the search.
    user.protocol = 0;
    copy_text(out, size, default_text);
}
