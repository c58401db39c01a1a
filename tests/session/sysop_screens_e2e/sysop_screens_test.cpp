// The statistics screens, the bulletin notice, the menu editor and the
// message area editor through the real node program: the sysop works at
// its console on a tmux pane, callers come in through a real telnet client
// driven by expect, and what they saw is read back as libvterm cells.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <vector>

#include "layouts/command_numbers.h"
#include "layouts/config.h"
#include "layouts/msgbase.h"
#include "layouts/prevcall.h"
#include "layouts/sysstat.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "platform/host/dos_path.h"
#include "session/menufiles/menu_files.h"
#include "store/records/runstate.h"
#include "tests/support/console_node.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

// Whether text holds pattern somewhere, each '#' of it standing for a digit.
bool holds_pattern(const std::string& text, const std::string& pattern)
{
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        size_t i = 0;
        for (; i < pattern.size(); ++i) {
            char c = text[at + i];
            if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i]) break;
        }
        if (i == pattern.size()) return true;
    }
    return false;
}

// Whether text holds label followed by one of the values and then one of
// the ends.
bool holds_choice(const std::string& text, const std::string& label, std::initializer_list<const char*> values,
                  const char* ends = " ")
{
    for (const char* v : values)
        for (const char* e = ends; *e; ++e)
            if (text.find(label + v + *e) != std::string::npos) return true;
    return false;
}

constexpr int USER_BASE = 5000;
const char* const CALLER = "Carl Caller";
const char* const PASSWORD = "secret";
const char* const SCRIPT = "../sysop_screens_e2e/paced_caller.exp";

class SysopScreens : public ConsoleNodeTest {
protected:
    std::string transcript;

    void SetUp() override
    {
        ConsoleNodeTest::SetUp();
        transcript = root + "/caller.log";
    }

    // The caller's record first, then a prepared user base behind it: user
    // i has (i * 7919) % 4999 posts; two pairs tie far above the rest, the
    // most active of all is hidden and the next is deleted. userrec.idx no
    // longer matches, so the node rebuilds it at start-up.
    void prepare_user_base()
    {
        // An expert: no menu screen clears what a command showed.
        add_user(CALLER, PASSWORD, 50, USERF_EXPERT);
        std::string bytes = read(sysfiles + "/USERREC");
        ASSERT_EQ(bytes.size(), sizeof(USERREC));
        for (int i = 1; i < USER_BASE; ++i) {
            USERREC u{};
            char alias[36];
            std::snprintf(alias, sizeof alias, "User %04d", i);
            set_text_field(u.alias, alias);
            set_text_field(u.real_name, alias);
            set_text_field(u.city, "Shelbyville");
            u.user_number = static_cast<uint16_t>(i);
            u.posts = static_cast<uint32_t>((i * 7919) % 4999);
            if (i == 100) {
                u.posts = 90000;
                u.flags = USERF_HIDDEN;
            }
            if (i == 50) {
                u.posts = 85000;
                u.flags = USERF_DELETED;
            }
            if (i == 200 || i == 4000) u.posts = 80000;
            if (i == 300 || i == 3000) u.posts = 70000;
            bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
        }
        ASSERT_TRUE(write_host_file(sysfiles + "/USERREC", bytes));
        unlink((sysfiles + "/userrec.idx").c_str());
    }

    void write_prevcalls()
    {
        time_t now = time(nullptr);
        std::string bytes;
        auto add = [&](const char* alias, const char* city, uint16_t node, int32_t rate, time_t on, time_t off) {
            PREVCALL p{};
            set_text_field(p.alias, alias);
            set_text_field(p.city_state, city);
            p.node = node;
            p.rate = rate;
            p.logon_time = static_cast<uint32_t>(on);
            p.logoff_time = static_cast<uint32_t>(off);
            bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        };
        // Minutes past the hour that no time zone moves.
        time_t hour = now - now % 3600 - 3600;
        add("Ann Early", "Springfield, IL", 0, 33600, hour + 13 * 60, hour + 23 * 60);
        add("Bob Later", "Capital City, IL", 2, PREVCALL_RATE_LOCAL, hour + 31 * 60, hour + 47 * 60);
        ASSERT_TRUE(write_host_file(sysfiles + "/prevcall.dat", bytes));
    }

    // A week of statistics in which one hour of the day was used in full
    // on every day and another for half of it.
    void write_usage()
    {
        SYSSTAT st{};
        st.stats_since = static_cast<int32_t>(time(nullptr) - 7 * 86400);
        st.hour_minutes[3] = 7 * 60;
        st.hour_minutes[15] = 7 * 30;
        st.day_minutes[2] = 600;
        ASSERT_TRUE(
            write_host_file(sysfiles + "/sysstat.dat", std::string(reinterpret_cast<const char*>(&st), sizeof st)));
    }

    void set_mtime(const std::string& path, time_t t)
    {
        utimbuf u{};
        u.actime = u.modtime = t;
        ASSERT_EQ(utime(path.c_str(), &u), 0) << path;
    }

    void set_last_on(time_t t)
    {
        std::string bytes = read(sysfiles + "/USERREC");
        ASSERT_GE(bytes.size(), sizeof(USERREC));
        uint32_t v = static_cast<uint32_t>(t);
        std::memcpy(&bytes[offsetof(USERREC, last_on)], &v, sizeof v);
        ASSERT_TRUE(write_host_file(sysfiles + "/USERREC", bytes));
    }

    // Commands put in front of the main menu's, through the menu file code
    // as the menu editor writes them: number, key, data.
    struct NEWCOMMAND {
        uint16_t number;
        const char* key;
        const char* data;
    };
    void add_to_main_menu(const std::vector<NEWCOMMAND>& commands)
    {
        ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
        static RUNSTATE state;
        init_run_state(state);
        RUNSTATE* before = set_run_state(&state);
        set_text_field(state.config.system_dir, "C:\\BBS\\SYSFILES");
        forget_menu_files();
        MENUIDX* entries = nullptr;
        long count = 0;
        ASSERT_EQ(read_menu_index(&entries, &count), MENU_OK);
        long slot = -1;
        for (long i = 0; i < count; ++i)
            if (strcasecmp(entries[i].name, "top") == 0) slot = i;
        ASSERT_GE(slot, 0);
        MENUIDX entry = entries[slot];
        free(entries);
        MENUCMD* old = nullptr;
        ASSERT_EQ(load_menu_commands(&old, &entry, 0), MENU_OK);
        MENUCMD* list = nullptr;
        for (const NEWCOMMAND& c : commands) append_menu_command(&list, c.number, c.key, c.data, nullptr, nullptr);
        MENUCMD** end = &list;
        while (*end) end = &(*end)->next;
        *end = old;
        EXPECT_EQ(save_menu_commands(&entry, list), 0);
        EXPECT_EQ(write_menu_entry(slot, &entry), 0);
        free_menu_commands(list);
        forget_menu_files();
        set_run_state(before);
    }

    int start_paced(unsigned port, const std::vector<std::string>& pairs)
    {
        std::vector<std::string> args{CALLER, PASSWORD};
        args.insert(args.end(), pairs.begin(), pairs.end());
        return start_caller(SCRIPT, port, transcript, args);
    }
    bool shown(int n) { return file_appears(transcript + ".shown" + std::to_string(n)); }
    void go(int n) { ASSERT_TRUE(write_host_file(transcript + ".go" + std::to_string(n), "")); }

    // The row of rows that holds text, -1 when none does.
    static int row_of(const std::vector<std::string>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    void finish_call(int caller)
    {
        EXPECT_EQ(wait_caller(caller), 0) << read(transcript);
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        pid_t node = node_pid();
        if (node > 0) kill(node, SIGTERM);
    }
};

TEST_F(SysopScreens, StatisticsScreensOfFiveThousandUsersOnTheCallersScreenAndTheConsole)
{
    lay_tree();
    prepare_user_base();
    write_prevcalls();
    add_to_main_menu({{CMD_TOP_USERS, "O", "2 10"}, {CMD_CALLS_TODAY, "Y", ""}, {CMD_USAGE_GRAPH, "A", ""}});
    write_usage();
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    int caller = start_paced(port, {"o\r", "Main menu [^(]*\\(", "y\r", "Main menu [^(]*\\(", "u\r", "Search for",
                                    "User 499\r", "Main menu [^(]*\\(", "a\r", "Main menu [^(]*\\("});
    ASSERT_GT(caller, 0);
    ASSERT_TRUE(shown(1)) << read(transcript);

    // The caller's terminal: the ten largest in order, the pairs that tie
    // in user-file order, the hidden and the deleted user nowhere.
    std::vector<std::string> rows = screen_rows(read(transcript));
    int first = row_of(rows, "User 0200            80000");
    int second = row_of(rows, "User 4000            80000");
    int third = row_of(rows, "User 0300            70000");
    int fourth = row_of(rows, "User 3000            70000");
    ASSERT_GE(first, 0) << joined(rows);
    EXPECT_EQ(second, first + 1) << joined(rows);
    EXPECT_EQ(third, first + 2) << joined(rows);
    EXPECT_EQ(fourth, first + 3) << joined(rows);
    EXPECT_NE(rows[static_cast<size_t>(first + 4)].find(" 4998"), std::string::npos) << joined(rows);
    EXPECT_EQ(row_of(rows, "User 0100"), -1) << joined(rows);
    EXPECT_EQ(row_of(rows, "User 0050"), -1) << joined(rows);
    // The console shows the same cells.
    EXPECT_TRUE(pane.shows({"User 0200            80000", "User 4000            80000", "User 3000            70000"}))
        << pane.text();

    go(1);
    ASSERT_TRUE(shown(2)) << read(transcript);
    rows = screen_rows(read(transcript));
    const std::string ann =
        "Ann Early" + std::string(12, ' ') + "Springfield, IL" + std::string(11, ' ') + "##:13-##:23 1";
    const std::string bob =
        "Bob Later" + std::string(12, ' ') + "Capital City, IL" + std::string(10, ' ') + "##:31-##:47 2";
    int a = -1, b = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (holds_pattern(rows[i], ann)) a = static_cast<int>(i);
        if (holds_pattern(rows[i], bob)) b = static_cast<int>(i);
    }
    ASSERT_GE(a, 0) << joined(rows);
    EXPECT_EQ(b, a + 1) << joined(rows);
    EXPECT_TRUE(pane.shows({"Ann Early            Springfield, IL", "Bob Later            Capital City, IL"}))
        << pane.text();
    go(2);

    // The user list: a text without wildcards matches anywhere in the alias.
    ASSERT_TRUE(shown(3)) << read(transcript);
    go(3);
    ASSERT_TRUE(shown(4)) << read(transcript);
    rows = screen_rows(read(transcript));
    int listed = row_of(rows, "User 4990 (Shelbyville)");
    ASSERT_GE(listed, 0) << joined(rows);
    for (int i = 1; i <= 9; ++i)
        EXPECT_NE(rows[static_cast<size_t>(listed + i)].find("User 499" + std::to_string(i) + " (Shelbyville)"),
                  std::string::npos)
            << joined(rows);
    EXPECT_TRUE(pane.shows({"User 4990 (Shelbyville)", "User 4999 (Shelbyville)"})) << pane.text();
    go(4);

    // The usage graph: the hour used in full reaches the top row, level 100.
    ASSERT_TRUE(shown(5)) << read(transcript);
    std::string seen = read(transcript);
    // The row label in bright white, then the axis in its own colour.
    EXPECT_NE(seen.find("m100\x1b["), std::string::npos) << seen;
    EXPECT_NE(seen.find("Midnight                            Noon"), std::string::npos);
    EXPECT_TRUE(pane.shows({" Sun Mon Tue Wed Thu Fri Sat"})) << pane.text();
    go(5);
    finish_call(caller);
}

TEST_F(SysopScreens, ABulletinChangedSinceTheLastCallIsAnnouncedAtLogonOnce)
{
    lay_tree();
    add_user(CALLER, PASSWORD, 50);
    time_t now = time(nullptr);
    set_last_on(now - 3600);
    std::string screens = root + "/BBS/SCREENS/";
    for (const char* f : {"BULLET1.ASC", "BULLET1.ANS", "BULLETIN.ASC", "BULLETIN.ANS"})
        set_mtime(screens + f, now - 7200);
    ASSERT_TRUE(write_host_file(screens + "BULLET3.ASC", "The third bulletin\r\n"));
    set_mtime(screens + "BULLET3.ASC", now - 60);
    add_to_main_menu({{CMD_BULLETINS, "/1ST\\", "/CHECK,bulletin,bullet,New bulletins since your last call: "}});

    int step = -1;
    std::string first = call_with_keys(CALLER, PASSWORD, {}, &step);
    EXPECT_EQ(step, 0) << first;
    std::vector<std::string> rows = screen_rows(first);
    EXPECT_NE(first.find("New bulletins since your last call: 3 "), std::string::npos) << first;

    std::string second = call_with_keys(CALLER, PASSWORD, {}, &step);
    EXPECT_EQ(step, 0) << second;
    EXPECT_EQ(second.find("New bulletins since your last call"), std::string::npos) << second;
}

TEST_F(SysopScreens, AMenuCommandMadeInTheMenuEditorIsUsedByACaller)
{
    lay_tree();
    add_user(CALLER, PASSWORD, 50);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    pane.type("M");
    ASSERT_TRUE(pane.shows({"Command (C,D,DEL,F,I,R,X,ENT,ESC):", "top"})) << pane.text();
    ASSERT_EQ(pane.text().rfind("top", 0), 0u) << pane.text();  // the first entry
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Key     Com # Data", "CRSR-move,ENT-Edit"})) << pane.text();
    pane.press("End");
    ASSERT_TRUE(pane.shows({"Command #:0", "Key      :/AUTO\\"})) << pane.text();
    pane.type("36");
    pane.press("Enter");
    pane.type("z");
    pane.press("Enter");
    pane.type("Hello from the new command");
    pane.press("Enter");
    pane.press("Enter");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Command #:36", "Key      :Z", "Data     :Hello from the new command"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Command #:0"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Hello from the new"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Save?"})) << pane.text();
    pane.type("y");
    ASSERT_TRUE(pane.shows({"Command (C,D,DEL,F,I,R,X,ENT,ESC):"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Pack menus?"})) << pane.text();
    pane.type("y");
    ASSERT_TRUE(pane.hides("Pack menus?")) << pane.text();

    int caller = start_paced(port, {"z\r", "Hello from the new command"});
    ASSERT_GT(caller, 0);
    ASSERT_TRUE(shown(1)) << read(transcript);
    std::string seen = read(transcript);
    EXPECT_TRUE(seen.find(",Z,") != std::string::npos || seen.find(",Z)") != std::string::npos) << seen;
    go(1);
    finish_call(caller);
}

TEST_F(SysopScreens, AnAreaMadeFromATemplateInTheAreaEditorIsEnteredByACaller)
{
    lay_tree();
    add_user(CALLER, PASSWORD, 50);
    // The board keeps each caller's areas for the next call.
    std::string config = read(root + "/CONFIG.DAT");
    ASSERT_EQ(config.size(), sizeof(CONFIG));
    uint16_t flags = 0;
    std::memcpy(&flags, &config[offsetof(CONFIG, flags)], sizeof flags);
    flags = static_cast<uint16_t>(flags | CFGF_SAVE_DEFAULT_AREAS);
    std::memcpy(&config[offsetof(CONFIG, flags)], &flags, sizeof flags);
    ASSERT_TRUE(write_host_file(root + "/CONFIG.DAT", config));
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    pane.type("B");
    ASSERT_TRUE(pane.shows({"Select Area to edit", "  0 -"})) << pane.text();
    pane.type("5");
    pane.press("Space");
    ASSERT_TRUE(pane.shows({"Select Default", "  1 -"})) << pane.text();
    // Template 1, new: its name, and a Post SACS of s60.
    pane.press("Space");
    ASSERT_TRUE(pane.shows({"Name:Message Default #1", "Post SACS     :"})) << pane.text();
    pane.type("From the template");
    pane.press("Enter");
    // Down from the name: Max Age, then the right column down to Post SACS.
    for (int i = 0; i < 7; ++i) pane.press("Down");
    pane.type("s60");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Post SACS     :s60"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Select Default", "  1 - From the template"})) << pane.text();
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Name:Message Base #5", "Area:5"})) << pane.text();
    // The values of the choices by their names in the message base's layout.
    std::string form = pane.text();
    EXPECT_TRUE(holds_choice(
        form,
        "Anon Type     :", {"None", "Anon 1 Only", "Anon 1&2 Only", "Chgd Alias", "Forced Anon 1", "Forced new alias"}))
        << form;
    EXPECT_TRUE(holds_choice(form, "Echo Type     :", {"None", "Echo Mail", "Net Mail", "Non-Fido Echo"}, " \n"))
        << form;
    EXPECT_TRUE(holds_choice(form, "Public/Private:", {"Public and Private", "Public Only", "Private Only", "To All"}))
        << form;
    pane.type("Chat Corner");
    pane.press("Enter");
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Select Area to edit", "  5 - Chat Corner"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("Select Area to edit")) << pane.text();
    std::string area = read(root + "/BBS/MSGBASE/5.idx");
    ASSERT_GE(area.size(), sizeof(MSGAREA));
    MSGAREA record;
    std::memcpy(&record, area.data(), sizeof record);
    EXPECT_STREQ(record.name, "Chat Corner");
    EXPECT_STREQ(record.post_sacs, "s60");

    int caller = start_paced(port, {"m\r", "Messages [^(]*\\(", "a\r", "Chat Corner", "5\r", "Messages [^(]*\\(", "q\r",
                                    "Main menu [^(]*\\("});
    ASSERT_GT(caller, 0);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(shown(n)) << n << read(transcript);
        go(n);
    }
    finish_call(caller);
    // The caller left in the new area, which the record keeps for the next call.
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].last_msg_area, 5) << read(transcript);
}

}  // namespace
