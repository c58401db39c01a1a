/*
 * Carries out the menu commands that list the nodes and send texts or orders to them. A command
 * asks for a node, checks that it can be addressed, asks for its text and hands both to send_line,
 * which puts a typed message into the target's queue. The target acts on it when it reads that
 * queue, so a command that returns has queued an order, not seen it done. A caller who is logged
 * off during a question ends the command with nothing sent.
 */
#include "session/nodes/node_commands.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_file.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/records/runstate.h"

namespace {

// Buffers for such a line are one byte longer, for the closing zero.
constexpr int16_t NODE_LINE_MAX = 80;

// Prompt 88 and a node number; an empty answer keeps this node's.
int ask_node()
{
    print_input_prompt(PROMPT_DEST_MULTINODE);
    int node = run_state().node_number;
    char line[16] = "";
    input_line(line, 5);
    // Text that is no number also leaves this node's number in place.
    if (line[0]) std::sscanf(line, "%d", &node);
    return node;
}

// A node for the sysop's orders; false when the command ends. An order
// changes how a node takes its callers: an empty answer (or one that is
// no number) cancels it rather than aiming it at this node.
bool choose_order_node(int* node)
{
    if (run_state().node_number == 0) return false;
    print_input_prompt(PROMPT_DEST_MULTINODE);
    char line[16] = "";
    input_line(line, 5);
    if (run_state().session.logged_off || std::sscanf(line, "%d", node) != 1) return false;
    // Negative numbers pass, since they address several nodes and have no queue file of their own.
    return !node_lacks_queue(*node);
}

// The node and a line of up to 80 characters for an order; false when the
// command ends.
bool ask_order_line(int* node, const char* question, char* line)
{
    if (!choose_order_node(node)) return false;
    print_input_text("%s", question);
    line[0] = '\0';
    input_line(line, NODE_LINE_MAX);
    return !run_state().session.logged_off;
}

int send_line(int node, int type, const char* text)
{
    // A negative number other than NODES_ALL is taken as NODES_OTHERS, so a mistyped one does not
    // reach this node. The length counts the closing zero: "Y" is sent as 2 bytes.
    return send_node_msg(node < 0 ? (node == NODES_ALL ? NODES_ALL : NODES_OTHERS) : node, type, text,
                         int(std::strlen(text)) + 1);
}

}  // namespace

// Tests just that the file exists. A node that stopped without removing its queue passes here; the
// send then finds no live owner and logs that.
int node_lacks_queue(int node)
{
    if (node < 0) return 0;
    char name[16];
    char host[4096];
    std::snprintf(name, sizeof name, "node.%d", node);
    struct stat st;
    if (node == 0 || node > NODE_NUMBER_MAX || node_dir_host_path(host, sizeof host, name) != 0) return 1;
    return stat(host, &st) == 0 ? 0 : 1;
}

void list_nodes()
{
    int numbers[NODE_NUMBER_MAX];
    int count = list_queue_nodes(numbers);
    if (count == 0) return;
    begin_list_output();
    print_prompt(PROMPT_LIST_NODES_TITLE);
    for (int i = 0; i < count && !(out_state.flags & OUTF_ABORTED); ++i) {
        int node = numbers[i];
        NODEHDR h{};
        // A header that cannot be read counts as activity 0, so the node is still listed, with its
        // caller fields blank.
        int activity = read_node_header(node, &h) == 0 ? h.activity : 0;
        char user[37] = "";
        char city[27] = "";
        char rate[16] = "";
        char door[33] = "";
        if (activity > ACT_LOGON) {
            get_text_field(user, sizeof user, h.user_name);
            get_text_field(city, sizeof city, h.city_state);
            // A local session keeps an empty rate.
            if (h.rate != NODEHDR_RATE_LOCAL) std::snprintf(rate, sizeof rate, "%ld", long(h.rate));
        }
        if (activity == ACT_NAMED_DOOR) get_text_field(door, sizeof door, h.activity_text);
        char number[8];
        char act[8];
        std::snprintf(number, sizeof number, "%d", node);
        std::snprintf(act, sizeof act, "%u", unsigned(activity));
        // The order is what the prompt's data fields refer to; changing it puts values in the
        // wrong columns.
        const char* values[] = {number, user, city, rate, act, door};
        print_prompt_data(PROMPT_LIST_MNODES_FMT, 6, values);
    }
    // Stopping the list ends with the list and does not carry over to later output.
    out_state.flags &= uint16_t(~OUTF_ABORTED);
}

void send_node_text()
{
    int node = ask_node();
    char alias[37];
    // Ends the command when the node has no caller past the logon.
    if (run_state().session.logged_off || get_node_user(alias, node) != 0) return;
    print_input_prompt_fmt(PROMPT_MULTINODE_STRING, "%d~%s~", node, alias);
    char line[NODE_LINE_MAX + 1] = "";
    input_line(line, NODE_LINE_MAX);
    if (!line[0] || node < 1 || run_state().session.logged_off) return;
    if (run_state().session.user.flags & USERF_GUEST) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return;
    }
    // A full queue is the one failure told to the sender; send_node_msg logs the others.
    if (send_line(node, NODEMSG_TEXT, line) == NODE_QUEUE_FULL)
        print_input_text("\nNode %d has not read your last messages yet: not sent. Try again later.\n", node);
}

// An empty line is sent too: it overwrites the target's logon condition with an empty one.
void send_logon_event_sacs()
{
    int node;
    char line[NODE_LINE_MAX + 1];
    if (ask_order_line(&node, "Enter SACS for logon event:", line)) send_line(node, NODEMSG_LOGON_EVENT, line);
}

void send_hangup_text()
{
    int node;
    char line[NODE_LINE_MAX + 1];
    if (!ask_order_line(&node, "Enter hangup string:", line)) return;
    // An empty answer stands for the configured hang-up message.
    if (!line[0]) get_text_field(line, sizeof line, run_state().config.hangup_message);
    send_line(node, NODEMSG_HANGUP, line);
}

void send_take_down()
{
    int node;
    if (!choose_order_node(&node)) return;
    print_input_text("Take down node?");
    int yes = get_yes_no(1);
    // A negative answer sends nothing, whereas "N" is an order of its own: it withdraws an earlier
    // take-down that the node has not yet carried out.
    if (yes < 0) return;
    send_line(node, NODEMSG_TAKE_DOWN, yes == 1 ? "Y" : "N");
}
