/*
 * Lets tests lay message areas, file areas and group files on the temporary drive and read back
 * which areas the index lists. Nothing here builds an index, so a test calls rebuild_area_index
 * once its areas are laid and before anything reads them.
 */
#pragma once
// A call on a fresh drive C: that is the system, message base and file base
// directory, with message and file areas and groups laid by the test.

#include <cstring>
#include <string>
#include <vector>

#include "layouts/areaidx.h"
#include "layouts/filearea.h"
#include "layouts/grouprec.h"
#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/session_call.h"

class AreaCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("areaidx");
        set_text_field(state.config.filebase_dir, "C:\\");
        // Level 20 passes an empty SACS but fails S50 and S255, so a test can close an area just
        // by giving it one of those.
        state.session.user.online_sl = 20;
    }

    void msg_area(int16_t n, const char* name, const char* sacs = "", std::vector<uint8_t> groups = {0, 0, 0, 0})
    {
        MSGAREA a{};
        init_msg_area(&a, n, 0);
        set_text_field(a.name, name);
        set_text_field(a.access_sacs, sacs);
        set_groups(a.groups, groups);
        ASSERT_EQ(create_msg_area(n, &a), MSG_OK);
    }

    // Written as raw record bytes, so fields not set here are zero. Area 3 becomes 3.inf.
    void file_area(int16_t n, const char* name, const char* sacs = "", std::vector<uint8_t> groups = {0, 0, 0, 0})
    {
        FILEAREA a{};
        set_text_field(a.name, name);
        set_text_field(a.access_sacs, sacs);
        set_groups(a.groups, groups);
        put(std::to_string(n) + ".inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    }

    // groups.msg (kind 0) or groups.fil (kind 1) with these named groups.
    void groups(int kind, const std::vector<std::pair<int, std::pair<const char*, const char*>>>& named)
    {
        // The file holds all GROUP_COUNT records because a group is found by its position. Groups
        // not named keep an empty name and SACS.
        std::vector<GROUPREC> records(GROUP_COUNT, GROUPREC{});
        for (const auto& [g, def] : named) {
            set_text_field(records[g].name, def.first);
            set_text_field(records[g].sacs, def.second);
        }
        put(kind == 0 ? "groups.msg" : "groups.fil",
            std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(GROUPREC)));
    }

    // Areas come back in index order, unsorted.
    std::vector<int> index_areas(int kind)
    {
        std::vector<AREAIDX> entries;
        EXPECT_EQ(load_area_index(kind, &entries), AREAIDX_OK);
        std::vector<int> out;
        for (const AREAIDX& e : entries) out.push_back(e.area);
        return out;
    }

private:
    static void set_groups(uint8_t* to, const std::vector<uint8_t>& groups)
    {
        // A short list repeats its last group: {3} gives 3, 3, 3, 3 and {0, 3} gives 0, 3, 3, 3.
        // The list must not be empty, as back() needs an element.
        for (size_t i = 0; i < 4; ++i) to[i] = i < groups.size() ? groups[i] : groups.back();
    }
};
