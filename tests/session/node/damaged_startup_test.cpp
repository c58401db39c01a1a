// A node started without a console (standard input /dev/null, as under a
// service manager) on damaged data files: every question of the start-up
// goes to standard error with the answer it gets, and the node either
// waits for calls or ends with a non-zero errorlevel; it never waits for a
// key nobody can press, and a failed start-up never exits 0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "layouts/text_field.h"
#include "tests/session/node/node_process.h"

namespace {

// The start-up's own waits (the modem's five tries of five seconds) lie
// well within this.
constexpr int START_MS = 60000;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DamagedStartup : public NodeTree {
protected:
    void SetUp() override
    {
        NodeTree::SetUp();
        make_tree();
    }
    void put(const std::string& rel, const std::string& bytes)
    {
        std::ofstream(root + "/" + rel, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(DamagedStartup, MissingPromptsAreListedOnStandardErrorAndTheNodeWaitsForCalls)
{
    std::string prompts = file("BBS/SYSFILES/PROMPTS.TXT");
    put("BBS/SYSFILES/PROMPTS.TXT", prompts.substr(0, 2000));
    NODEPROCESS p = start({"-N1"});
    EXPECT_NE(wait_waiting(p, 1, START_MS), 0u) << read_all(p.err_path);
    std::string err = read_all(p.err_path);
    EXPECT_TRUE(has(err, "The following internal prompts are missing:")) << err;
    stop(p);
}

TEST_F(DamagedStartup, AMenuIndexOfAWrongSizeEndsTheStartWithAReason)
{
    put("BBS/SYSFILES/menus.idx", "garbage");
    NODEPROCESS p = start({"-N1"});
    int code = wait_exit(p, START_MS);
    std::string err = read_all(p.err_path);
    EXPECT_EQ(code, 1) << err;
    EXPECT_TRUE(has(err, "MENUS.IDX has an invalid size (7 bytes)")) << err;
    EXPECT_TRUE(has(err, "Exit (no console to answer)")) << err;
    EXPECT_EQ(file("BBS/SYSFILES/menus.idx"), "garbage") << "nothing is truncated or deleted unasked";
    stop(p);
}

TEST_F(DamagedStartup, AShortConfigurationIsAFailedStart)
{
    put("CONFIG.DAT", file("CONFIG.DAT").substr(0, 1000));
    NODEPROCESS p = start({"-N1"});
    int code = wait_exit(p, START_MS);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the node ended by itself";
    EXPECT_TRUE(has(read_all(p.out_path), "CONFIG.DAT is only 1000 bytes; it must be 4096")) << read_all(p.out_path);
    stop(p);
}

TEST_F(DamagedStartup, AModemReplyThatNeverComesEndsTheStartWithAnError)
{
    edit_config([](CONFIG& c) { c.ok_result[1] = 'X'; });
    NODEPROCESS p = start({"-N1"});
    int code = wait_exit(p, START_MS);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(read_all(p.out_path), "Error initializing modem")) << read_all(p.out_path);
    EXPECT_FALSE(has(read_all(p.err_path), "waiting for calls"));
    stop(p);
}

TEST_F(DamagedStartup, AMissingUserFileIsNotMadeWithoutItsPasswordAndTheQuestionIsShown)
{
    NODEPROCESS p = start({"-N1"});
    EXPECT_NE(wait_waiting(p, 1, START_MS), 0u);
    std::string err = read_all(p.err_path);
    EXPECT_TRUE(has(err, "USERREC does not exist: create? No (no console to answer)")) << err;
    stop(p);
}

}  // namespace
