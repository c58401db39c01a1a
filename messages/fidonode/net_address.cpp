/*
 * Asks for a network address until one is accepted or the answer is empty. lookup_net_address
 * loads the cost table and opens the nodelist, then loops: an answer with '?' goes to
 * list_nodelist, another is searched for, priced, shown by show_chosen_node, confirmed and
 * compared with the caller's credit. A refusal goes back to the question. The address numbers are
 * stored only after the loop has accepted an answer.
 */
#include "messages/fidonode/net_address.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "layouts/prompt_numbers.h"
#include "platform/context/run_records.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/nodelist/nodelist.h"

namespace {

constexpr int16_t ANSWER_SIZE = 25;

// The node's line shown for confirmation: cost, the address as typed, then
// the number, name, location, sysop and phone fields, '_' shown as blank.
void show_chosen_node(const std::string& line, const char* address, uint16_t cost)
{
    std::string fields[7];
    size_t at = 0;
    // Fields the line lacks stay empty: "A,1,B" fills fields 0 to 2, then at is 6, past the size
    // of 5, and the loop ends.
    for (int i = 0; i < 6 && at <= line.size(); i++) {
        size_t comma = line.find(',', at);
        if (comma == std::string::npos) comma = line.size();
        fields[i] = line.substr(at, comma - at);
        for (char& c : fields[i])
            if (c == '_') c = ' ';
        at = comma + 1;
    }
    char cost_text[8];
    std::snprintf(cost_text, sizeof cost_text, "%u", unsigned(cost));
    const char* args[7] = {cost_text,         address,           fields[1].c_str(), fields[2].c_str(),
                           fields[3].c_str(), fields[4].c_str(), fields[5].c_str()};
    print_prompt_data(PROMPT_NODELIST_FMT_2, 7, args);
}

bool listing_stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_session().logged_off != 0; }

// A line of a listing: cost, keyword in upper case, number, name, location,
// sysop and phone.
void show_node_line(const COSTTABLE& table, const std::string& line)
{
    std::string fields[6];
    size_t at = 0;
    for (int i = 0; i < 6 && at <= line.size(); i++) {
        size_t comma = line.find(',', at);
        if (comma == std::string::npos) comma = line.size();
        fields[i] = line.substr(at, comma - at);
        for (char& c : fields[i])
            c = c == '_' ? ' ' : i == 0 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        at = comma + 1;
    }
    char cost_text[8];
    std::snprintf(cost_text, sizeof cost_text, "%u", unsigned(static_cast<uint16_t>(node_cost(table, line))));
    const char* args[7] = {cost_text,         fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                           fields[3].c_str(), fields[4].c_str(), fields[5].c_str()};
    print_prompt_data(PROMPT_NODELIST_FMT_1, 7, args);
}

void list_nodelist(NODELIST& list, const COSTTABLE& table, const std::string& base, const char* pattern)
{
    NODELIST::LISTING listing;
    if (!list.list(base, pattern, &listing)) {
        print_prompt(PROMPT_INVALID_NODE);
        return;
    }
    begin_list_output();
    std::string kind = std::to_string(listing.header_kind);
    const char* args[2] = {kind.c_str(), listing.header_value.c_str()};
    print_prompt_data(PROMPT_NETLIST_HEADER, 2, args);
    for (const std::string& line : listing.lines) {
        if (listing_stopped()) break;
        show_node_line(table, line);
    }
}

}  // namespace

int lookup_net_address(int16_t* zone, int16_t* net, int16_t* node, int16_t* point, uint16_t* cost, int16_t mode,
                       const char* nodelist_name)
{
    COSTTABLE table;
    std::string base;
    if (load_cost_list(nodelist_name, &table, &base) != 0)
        log_error("Unable to load COST table - Assuming 0 cost for all nodes");
    NODELIST list;
    // Without an open nodelist the first non-empty answer, or the given address, is accepted with
    // no price, and cost is left as it was.
    const bool can_look_up = list.open();
    // The longest given address, four numbers of 6 characters such as -32768 and 3 separators,
    // takes 27 characters and the closing zero, so 32 holds it.
    char answer[32] = {};  // ANSWER_SIZE typed, or a given address
    if (mode == NETADDR_GIVEN) std::snprintf(answer, sizeof answer, "%d:%d/%d.%d", *zone, *net, *node, *point);
    bool accepted = false;
    for (;;) {
        if (mode != NETADDR_GIVEN) {
            // A listing stopped by OUTF_ABORTED can leave the flag set; it is cleared before each
            // question.
            out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
            print_input_prompt(PROMPT_NET_ADDRESS);
            if (input_line(answer, ANSWER_SIZE) == nullptr || answer[0] == '\0') break;
        }
        if (!can_look_up) {
            accepted = true;
            break;
        }
        // Tested before NETADDR_TAKE, so a '?' asks for a listing in that mode too and is not
        // taken as an address.
        if (std::strchr(answer, '?') != nullptr) {
            list_nodelist(list, table, base, answer);
            mode = NETADDR_ASK;
            continue;
        }
        if (mode == NETADDR_TAKE) {
            accepted = true;
            break;
        }
        std::string line;
        const bool found = list.find_node(base, parse_node_address(answer), &line);
        int16_t price = found ? node_cost(table, line) : -1;
        if (found && mode == NETADDR_GIVEN) out_char(10);
        // From here on a refusal must lead to the question; with NETADDR_GIVEN left in place the
        // same address would be tried again without end.
        mode = NETADDR_ASK;
        if (price < 0) {
            print_input_prompt(PROMPT_INVALID_NODE);
            continue;
        }
        *cost = static_cast<uint16_t>(price);
        show_chosen_node(line, answer, *cost);
        if (prompt_yes_no(PROMPT_ADDRESS_CORRECT, 1) == 0) continue;
        // price is not negative here, so the cast keeps its value. Credit equal to the price is
        // enough: a price of 10 passes against 10, and 11 is refused.
        if (static_cast<uint32_t>(price) > run_session().user.net_credit) {
            print_input_prompt(PROMPT_NOT_ENOUGH_CREDIT);
            continue;
        }
        accepted = true;
        break;
    }
    if (!accepted) return 0;
    // Parts the answer leaves out keep the caller's numbers: with "2:250/10" the scan stops before
    // the point, and *point is stored back unchanged.
    int z = *zone, n = *net, f = *node, p = *point;
    std::sscanf(answer, "%d:%d/%d.%d", &z, &n, &f, &p);
    *zone = static_cast<int16_t>(z);
    *net = static_cast<int16_t>(n);
    *node = static_cast<int16_t>(f);
    *point = static_cast<int16_t>(p);
    return 1;
}
