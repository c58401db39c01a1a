// A caller on a scripted line posting into message areas of a fresh data
// tree, every prompt shown as [Pn] (questions as [Qn], answered Y or N).
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/posting/posting.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/session_call.h"

class PostingCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("posting");
        // The temporary directory of its own: the editors empty it.
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0700), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP");
        // The editor's command prompt is a choice over its own keys.
        std::string text =
            numbered_prompt_text({PROMPT_MSG_ASK_PRIVATE, PROMPT_POST_CHG_ANYTHING, PROMPT_QUOTE_MSG_TEXT,
                                  PROMPT_KILL_SENT, PROMPT_SET_CRASH_BIT, PROMPT_YESNO, PROMPT_ATTACH_FILES});
        const std::string plain = ":lineed commands:[P72]\r\n";
        text.replace(text.find(plain), plain.size(), ":lineed commands:SQCDILEUG\r\nhelp\r\n~\r\n[P72]\r\n");
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
        SESSION& s = state.session;
        set_text_field(s.user.alias, "Ann");
        set_text_field(s.user.real_name, "Ann Smith");
        s.user.online_sl = s.user.actual_sl = 20;
        s.pub_post_limit = s.prv_post_limit = s.net_post_limit = -1;
        state.config.colors[COLOR_MESSAGE] = 0x0B;
        state.config.colors[COLOR_QUOTED] = 0x0D;
        set_text_field(state.config.board_name, "Test Board");
        set_text_field(state.config.sysop_name, "Sam Sysop");
        set_text_field(state.config.quote_string, " @> ");
        state.config.fido_address[0] = 1;
        state.config.fido_address[1] = 2;
        state.config.fido_address[2] = 3;
        make_area(1, [](MSGAREA&) {});
    }

    template <typename F>
    void make_area(int16_t n, F change)
    {
        MSGAREA a = {};
        init_msg_area(&a, n, 0);
        set_text_field(a.sponsor_sacs, "s255");
        // Attaching is asked only where a test opens it.
        set_text_field(a.attach_sacs, "s255");
        change(a);
        ASSERT_EQ(create_msg_area(n, &a), MSG_OK);
    }

    struct POSTED {
        MSGHDR header;
        std::string text;
    };
    std::vector<POSTED> messages(int16_t area)
    {
        std::vector<POSTED> out;
        MSGAREAHOLD view;
        if (view_msg_area(&view, area) != MSG_OK) return out;
        for (uint32_t k = 0; k < view.header_count; ++k) {
            POSTED p{};
            read_msg_header(&view, k, &p.header);
            read_msg_text(&view, &p.header, &p.text);
            out.push_back(p);
        }
        release_msg_area(&view);
        return out;
    }
    MSGAREA area_record(int16_t n)
    {
        MSGAREA a{};
        read_msg_area(&a, n);
        return a;
    }

    // A caller's answers for a new message written in the line editor: the
    // subject, the recipient, the private question when one is asked, no
    // changes, the lines typed, and save.
    void answer_new_message(const std::string& subject, const std::string& to, const std::string& lines,
                            const char* private_answer = nullptr)
    {
        std::vector<std::pair<std::string, std::string>> steps = {{"[P139]", subject + "\r"}, {"[P142]", to + "\r"}};
        if (private_answer) steps.push_back({"[Q144]", private_answer});
        steps.push_back({"[Q146]", "N"});
        steps.push_back({"[P70]", lines + "\r"});
        steps.push_back({"[P72]", "S"});
        answers(steps);
    }

    // The msgtmp body that the line editor saves for lines typed one by one.
    static std::string typed_body(const std::string& lines) { return std::string("\x10\x0b") + lines; }
};
