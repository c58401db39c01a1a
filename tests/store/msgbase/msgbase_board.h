// A message base on a drive of its own: M:\MSGBASE for the areas, M:\SYSTEM
// for the error log, M:\ATTACH for attachments, and helpers that make areas
// and messages and read the files back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/temp_board.h"

class MsgBaseBoard : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('M', "msgbase"));
        for (const char* dir : {"MSGBASE", "SYSTEM", "ATTACH", "SCREENS"}) ::mkdir(host(dir).c_str(), 0755);
        set_text_field(state_.config.msgbase_dir, "M:\\MSGBASE");
        set_text_field(state_.config.system_dir, "M:\\SYSTEM");
        set_text_field(state_.config.attach_dir, "M:\\ATTACH");
        set_text_field(state_.config.screens_dir, "M:\\SCREENS");
        set_text_field(state_.config.sysop_name, "Sysop Sam");
    }
    void TearDown() override { close_board(); }

public:
    using TempBoardTest::host;

    // A new area with the defaults, max_msgs as given.
    void make_area(int16_t area, uint16_t max_msgs = 300, uint16_t echo_type = AREA_LOCAL)
    {
        MSGAREA a = {};
        init_msg_area(&a, area, 0);
        a.max_msgs = max_msgs;
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | (echo_type << MSGAREA_ECHO_TYPE_SHIFT));
        ASSERT_EQ(create_msg_area(area, &a), MSG_OK);
    }
    // Posts a message with the text "Message <tag>\n"; its number.
    uint16_t post(int16_t area, const std::string& tag, int32_t date = 0, uint8_t status = 0, uint16_t attr = 0,
                  uint16_t answered = 0)
    {
        MSGHDR h = {};
        set_text_field(h.subject, tag.c_str());
        set_text_field(h.from, "Poster");
        set_text_field(h.to, "All");
        h.date = date;
        h.status = status;
        h.attr = attr;
        std::string body = "Message " + tag + "\n";
        uint16_t number = 0;
        EXPECT_EQ(post_msg(area, &h, body.data(), body.size(), answered, &number), MSG_OK);
        return number;
    }
    // Every header of the area, in file order.
    std::vector<MSGHDR> headers(int16_t area)
    {
        std::vector<MSGHDR> out;
        MSGAREAHOLD view;
        if (view_msg_area(&view, area) != MSG_OK) return out;
        for (uint32_t i = 0; i < view.header_count; i++) {
            MSGHDR h;
            if (read_msg_header(&view, i, &h) == MSG_OK) out.push_back(h);
        }
        release_msg_area(&view);
        return out;
    }
    std::string text_of(int16_t area, const MSGHDR& h)
    {
        MSGAREAHOLD view;
        std::string text = "<no area>";
        if (view_msg_area(&view, area) != MSG_OK) return text;
        if (read_msg_text(&view, &h, &text) != MSG_OK) text = "<bad text>";
        release_msg_area(&view);
        return text;
    }
    MSGAREA record(int16_t area)
    {
        MSGAREA a = {};
        EXPECT_EQ(read_msg_area(&a, area), 0);
        return a;
    }
    std::string file(const std::string& rel) { return read_host_file(host(rel), "<missing>"); }
    std::string error_log() { return read_host_file(host("SYSTEM/errorlog.asc"), ""); }
};
