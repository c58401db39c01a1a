#include "files/protocols/protocols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "layouts/text_field.h"
#include "tests/support/session_call.h"

namespace {

TEST(DefaultProtocol, HoldsTheDesignedDefaults)
{
    unsetenv("DSZLOG");
    PROTOCOL p;
    memset(&p, 0x5A, sizeof p);
    default_protocol(&p);
    EXPECT_STREQ(p.name, "A protocol");
    EXPECT_EQ(p.key, 0);
    EXPECT_STREQ(p.log_file, "");
    EXPECT_FLOAT_EQ(p.efficiency, 1.0f);
    EXPECT_EQ(p.log_lines, 1);
    EXPECT_EQ(p.name_line, 0);
    EXPECT_EQ(p.name_field, 10);
    EXPECT_EQ(p.ok_line, 0);
    EXPECT_EQ(p.error_field, 0);
    EXPECT_STREQ(p.dl_error_codes, "e,E");
    EXPECT_STREQ(p.ul_error_codes, "E,e");
    EXPECT_STREQ(p.carrier_codes, "L,l");
    EXPECT_EQ(p.cps_line, 0);
    EXPECT_EQ(p.cps_field, 4);
    EXPECT_EQ(p.type, PROTO_PLAIN);
    for (uint8_t b : p.reserved) EXPECT_EQ(b, 0);
    EXPECT_STREQ(p.upload_cmd, "");
}

TEST(DefaultProtocol, TakesTheLogFileFromDszlogCutTo80)
{
    setenv("DSZLOG", "C:\\TEMP\\DSZ.LOG", 1);
    PROTOCOL p;
    default_protocol(&p);
    EXPECT_STREQ(p.log_file, "C:\\TEMP\\DSZ.LOG");
    std::string longer(120, 'L');
    setenv("DSZLOG", longer.c_str(), 1);
    default_protocol(&p);
    EXPECT_EQ(strlen(p.log_file), 80u);
    unsetenv("DSZLOG");
}

// prtcls.dat in the system directory of a caller's node.
class ProtocolFile : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("protocols");
        state.session.user.online_sl = 20;
    }
    static PROTOCOL make(const char* name, char key, const char* upload, const char* sacs = "")
    {
        PROTOCOL p;
        default_protocol(&p);
        set_text_field(p.name, name);
        p.key = key;
        set_text_field(p.upload_cmd, upload);
        set_text_field(p.sacs, sacs);
        return p;
    }
    void write_file(const std::vector<PROTOCOL>& records, int count = -1, size_t cut = 0)
    {
        std::string bytes;
        unsigned n = count < 0 ? records.size() : static_cast<unsigned>(count);
        bytes += static_cast<char>(n & 0xFF);
        bytes += static_cast<char>(n >> 8);
        for (const PROTOCOL& p : records) bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        bytes.resize(bytes.size() - cut);
        put("prtcls.dat", bytes);
    }
};

TEST_F(ProtocolFile, SilentModeFindsTheFirstAccessibleRecordWithTheKey)
{
    write_file({make("Xmodem", 'X', "int:x"), make("Zmodem", 'Z', "int:z"), make("Zmodem copy", 'Z', "int:z")});
    PROTOCOL p;
    ASSERT_EQ(select_protocol(-'Z', &p), 0);
    EXPECT_STREQ(p.name, "Zmodem");
    EXPECT_EQ(p.type, PROTO_BATCH);  // type set from the built-in letter
    EXPECT_EQ(select_protocol(-'Q', &p), -1);
    EXPECT_EQ(find_protocol_by_key('X', &p), 0);
    EXPECT_EQ(p.type, PROTO_PLAIN);
}

TEST_F(ProtocolFile, RecordsTheUserMayNotUseAreSkipped)
{
    write_file({make("Sysop Z", 'Z', "int:z", "s255"), make("Zmodem", 'Z', "int:z", "s20")});
    PROTOCOL p;
    ASSERT_EQ(select_protocol(-'Z', &p), 0);
    EXPECT_STREQ(p.name, "Zmodem");
    state.session.user.online_sl = 19;
    EXPECT_EQ(select_protocol(-'Z', &p), -1);
    state.session.user.online_sl = 255;
    ASSERT_EQ(select_protocol(-'Z', &p), 0);
    EXPECT_STREQ(p.name, "Sysop Z");
    EXPECT_EQ(sent(), "") << "the silent mode asks nothing";
}

TEST_F(ProtocolFile, CountBeyondTheRecordsOrMissingFileIsNoProtocol)
{
    write_file({make("Xmodem", 'X', "int:x")}, 5);
    PROTOCOL p;
    EXPECT_EQ(select_protocol(-'Z', &p), -1);
    EXPECT_EQ(select_protocol(-'X', &p), 0);
    write_file({make("Xmodem", 'X', "int:x"), make("Zmodem", 'Z', "int:z")}, -1, 10);  // last record cut
    EXPECT_EQ(select_protocol(-'Z', &p), -1);
    write_file({}, 0);
    EXPECT_EQ(select_protocol(-'X', &p), -1);
    unlink((root + "/prtcls.dat").c_str());
    EXPECT_EQ(select_protocol(-'X', &p), -1);
}

TEST_F(ProtocolFile, UnterminatedFieldsAreCut)
{
    PROTOCOL bad;
    memset(&bad, 'N', sizeof bad);
    bad.key = 'N';
    memset(bad.sacs, 0, sizeof bad.sacs);
    write_file({bad});
    PROTOCOL p;
    ASSERT_EQ(select_protocol(-'N', &p), 0);
    EXPECT_EQ(strlen(p.name), 20u);
    EXPECT_EQ(strlen(p.upload_cmd), 127u);
}

TEST_F(ProtocolFile, NameOfTheUsersDefault)
{
    write_file({make("Xmodem", 'X', "int:x"), make("Zmodem", 'Z', "int:z")});
    state.session.user.protocol = 'Z';
    char out[32];
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "Zmodem");
    EXPECT_EQ(state.session.user.protocol, 'Z');
}

TEST_F(ProtocolFile, LostDefaultIsResetAndTheDefaultTextShown)
{
    write_file({make("Xmodem", 'X', "int:x")});
    state.session.user.protocol = 'K';
    char out[32];
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "None");
    EXPECT_EQ(state.session.user.protocol, 0);
    get_protocol_name("Ask each time", out, 5);
    EXPECT_STREQ(out, "Ask ");
    state.session.user.protocol = 0;
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "None");
}

TEST_F(ProtocolFile, TheCallersOwnChoiceIsNotAvailableYet)
{
    write_file({make("Zmodem", 'Z', "int:z")});
    set_text_field(state.session.user.alias, "Tester");
    PROTOCOL p;
    EXPECT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), -1);
    EXPECT_EQ(sent(), "\r\nChoosing a protocol is not available yet.\r\n");
    EXPECT_EQ(select_protocol(PROTOSEL_DEFAULT, &p), -1);
    EXPECT_EQ(caller_log(), (std::vector<std::string>{"Choosing a protocol is not available yet",
                                                      "Choosing a protocol is not available yet"}));
}

}  // namespace
