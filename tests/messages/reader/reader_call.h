// A caller of the reader tests: a data tree with message areas laid by
// posting directly, numbered prompts, and the caller "Ann Reader" (alias
// "Ann"), level 10.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/session_call.h"

class ReaderCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("reader");
        // The key prompt shows its number in its question part, where the
        // caller sees it, and the header shows the message number.
        std::string prompts =
            numbered_prompt_text({PROMPT_READ_PVT_MSGS, PROMPT_READ_MSGS_NOW, PROMPT_POST_AFTER_SCAN});
        replace_prompt(prompts, "msg read pmpt", "~\r\n[P159]\r\n", "NT-+VXD*RASKG%LFC$U!E");
        replace_prompt(prompts, "message read header", "[P130:/DATA1]\r\n");
        replace_prompt(prompts, "edit hdr keys", "~\r\n[P283]\r\n", "123456789ABCFQX");
        replace_prompt(prompts, "msg hdr flags keys", "~\r\n[P329]\r\n", "123PCRSATOKLHUQ4567ID890");
        put("PROMPTS.NUM", prompts);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
        set_caller(TERM_ANSI);
        USERREC& u = state.session.user;
        set_text_field(u.alias, "Ann");
        set_text_field(u.real_name, "Ann Reader");
        u.online_sl = 10;
        u.user_number = 4;
        set_text_field(state.config.sysop_name, "Sam Sysop");
        set_text_field(state.config.cosysop_sacs, "S250");
        state.session.msg_area = 1;
        state.config.colors[COLOR_MESSAGE] = 0x07;
        state.config.colors[COLOR_INPUT_LENGTH] = 0x0C;
        state.session.msg_group = 0;
    }

    static void replace_prompt(std::string& text, const std::string& name, const std::string& body,
                               const std::string& keys = "")
    {
        std::string head = ":" + name + ":";
        size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << name;
        size_t end = text.find("\n:", at);
        text.replace(at, end + 1 - at, head + keys + "\r\n" + body);
    }

    // At each key prompt the caller types the next of keys.
    void reader_keys(const std::vector<std::string>& keys, std::vector<std::pair<std::string, std::string>> before = {})
    {
        for (const std::string& k : keys) before.push_back({"[P159]", k});
        answers(before);
    }

    // An area whose SACS let every caller in; sponsor and private reading
    // only from level 200.
    void area(int16_t n, const char* name)
    {
        MSGAREA a = {};
        init_msg_area(&a, n, 0);
        set_text_field(a.name, name);
        set_text_field(a.access_sacs, "");
        set_text_field(a.sponsor_sacs, "S200");
        set_text_field(a.read_private_sacs, "S200");
        set_text_field(a.view_anon_sacs, "S200");
        set_text_field(a.post_sacs, "");
        ASSERT_EQ(create_msg_area(n, &a), MSG_OK);
    }

    void index_areas() { rebuild_area_index(AREA_KIND_MSG); }

    // A message whose body is "Body-<tag>"; its number.
    uint16_t post(int16_t n, const std::string& tag, const char* from = "Bob", const char* to = "All",
                  uint16_t answered = 0, uint16_t attr = 0, uint8_t status = 0, const char* subject = "Hello")
    {
        MSGHDR h = {};
        set_text_field(h.subject, subject);
        set_text_field(h.from, from);
        set_text_field(h.from_real, from);
        set_text_field(h.to, to);
        set_text_field(h.to_real, to);
        h.attr = attr;
        h.status = status;
        std::string body = "Body-" + tag + " says hello\n";
        uint16_t number = 0;
        EXPECT_EQ(post_msg(n, &h, body.data(), body.size(), answered, &number), MSG_OK);
        return number;
    }

    MSGHDR header(int16_t n, uint16_t number)
    {
        MSGAREAHOLD v;
        MSGHDR h = {};
        EXPECT_EQ(view_msg_area(&v, n), MSG_OK);
        EXPECT_NE(find_msg_header(&v, number, &h), 0) << number;
        release_msg_area(&v);
        return h;
    }

    // The tags of the bodies shown, in order.
    static std::vector<std::string> bodies(const std::string& seen)
    {
        std::vector<std::string> out;
        for (size_t at = seen.find("Body-"); at != std::string::npos; at = seen.find("Body-", at + 1)) {
            size_t end = seen.find(' ', at);
            out.push_back(seen.substr(at + 5, end - at - 5));
        }
        return out;
    }

    uint16_t lastread_of(int16_t n)
    {
        uint16_t lr = 0;
        uint8_t flags = 0;
        get_lastread(n, &lr, &flags, state.session.user.user_number);
        return lr;
    }
};
