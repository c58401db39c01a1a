// A call as the node program runs it, for tests of session code and above:
// the program's own wiring, a run state of the test's own and the caller of
// tests/support/line_call.h, with local time UTC. A test that needs a data
// tree takes a fresh one as drive C: (use_temp_drive); one that reads what
// the caller was shown by prompt number loads the numbered prompts. Tests
// put in only what they must control on top of it: files, prompts, keys, a
// stand-in for one provider.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "session/prompts/prompt_store.h"
#include "store/records/runstate.h"
#include "tests/support/line_call.h"
#include "tests/support/temp_drive.h"

class SessionCall : public LineCall {
protected:
    RUNSTATE state{};
    std::string root;  // host path of drive C:, once use_temp_drive made it

    void SetUp() override
    {
        use_utc_time();
        init_run_state(state);
        previous_state = set_run_state(&state);
        wire_node_program();
        state.node_number = 1;
        LineCall::SetUp();
    }

    void TearDown() override
    {
        LineCall::TearDown();
        free_prompts();
        set_prompt_random(nullptr);
        set_run_state(previous_state);
        // Stand-ins a test installed give way to the program's own tables.
        wire_node_program();
        if (!root.empty()) unmap_temp_drive('C', root);
    }

    // ---- the data tree -------------------------------------------------------

    // A fresh directory /tmp/vl_<name>_* as drive C:, which is also the
    // system, temporary, screens and message base directory until the test
    // points those elsewhere.
    void use_temp_drive(const char* name)
    {
        root = map_temp_drive('C', name);
        ASSERT_FALSE(root.empty());
        set_text_field(state.config.system_dir, "C:\\");
        set_text_field(state.config.temp_dir, "C:\\");
        set_text_field(state.config.screens_dir, "C:\\");
        set_text_field(state.config.msgbase_dir, "C:\\");
    }

    // Files by their host path under C: ("" for one that is not there).
    std::string file(const std::string& rel) const { return read_host_file(root + "/" + rel, ""); }
    void put(const std::string& rel, const std::string& bytes) const
    {
        ASSERT_TRUE(write_host_file(root + "/" + rel, bytes)) << rel;
    }
    bool exists(const std::string& rel) const { return access((root + "/" + rel).c_str(), F_OK) == 0; }

    // The texts of the caller-log lines of log.asc in the system directory
    // (rel: its host path under C:), after the time stamp, the node and the
    // caller's alias.
    std::vector<std::string> caller_log(const std::string& rel = "log.asc") const
    {
        std::vector<std::string> out;
        std::string log = file(rel);
        std::string alias = state.session.user.alias;
        size_t pos = 0;
        while (pos < log.size()) {
            size_t nl = log.find('\n', pos);
            std::string l = log.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // "MM-DD-YY HH:MM:SS VLnn " comes first.
            if (l.size() > 23 && l.compare(18, 2, "VL") == 0) {
                std::string text = l.substr(23);
                if (!alias.empty() && text.compare(0, alias.size() + 1, alias + " ") == 0)
                    text = text.substr(alias.size() + 1);
                out.push_back(text);
            }
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }

    // ---- prompts -------------------------------------------------------------

    // A prompt file in which prompt n shows "[Pn]". A prompt of questions
    // asks "[Qn]" and takes Y or N (the more-or-non-stop prompt also C); one of
    // with_value shows the value it is printed with as "[Pn:value]".
    static std::string numbered_prompt_text(const std::set<int>& questions, const std::set<int>& with_value = {})
    {
        std::string text;
        for (uint16_t n = 0; n < PROMPT_COUNT; ++n) {
            if (is_blank_prompt(n)) continue;
            std::string number = std::to_string(n);
            text += ":" + std::string(prompt_name(n)) + ":";
            if (questions.count(n))
                text += (n == PROMPT_MORE_WITH_NS ? "YNC" : "YN") + std::string("\r\n[Q") + number + "]\r\n";
            else if (with_value.count(n))
                text += "[P" + number + ":/DATA]\r\n";
            else
                text += "[P" + number + "]\r\n";
        }
        return text;
    }

    // The prompt store of numbered_prompt_text, from C:\PROMPTS.NUM (the
    // test's drive). What the caller was shown is then read off the
    // received text.
    void load_numbered_prompts(std::initializer_list<int> yes_no = {})
    {
        put("PROMPTS.NUM", numbered_prompt_text(std::set<int>(yes_no)));
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }

    // The numbers of the prompts shown since the start or the last
    // forget_shown(), in order ("[Pn]" and "[Qn]" alike).
    std::vector<int> shown_prompts()
    {
        const std::string& seen = received();
        std::vector<int> out;
        for (size_t at = 0; at < seen.size(); ++at) {
            if (seen[at] != '[' || at + 2 >= seen.size()) continue;
            if (seen[at + 1] != 'P' && seen[at + 1] != 'Q') continue;
            char* end = nullptr;
            long n = std::strtol(seen.c_str() + at + 2, &end, 10);
            if (end != seen.c_str() + at + 2 && *end == ']') out.push_back(static_cast<int>(n));
        }
        return out;
    }
    void forget_shown() { forget_received(); }

private:
    RUNSTATE* previous_state = nullptr;
};
