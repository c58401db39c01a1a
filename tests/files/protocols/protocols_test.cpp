/*
 * Checks how protocol records are filled with defaults, found, chosen and edited, and how log
 * fields and exit codes are read. The file tests write prtcls.dat byte by byte into the node's
 * system directory and then call the selection code, which reads it together with the security
 * level and default protocol of the session's user. A negative key given to select_protocol
 * searches silently, while the PROTOSEL values ask the caller, so the answers must be queued
 * before the call. DSZLOG belongs to the whole process, so tests that depend on it set or clear it
 * themselves. The last test reads the data file that is shipped.
 */
#include "files/protocols/protocols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "layouts/text_field.h"
#include "platform/input/bios_keyboard.h"
#include "platform/terminal/remote_keys.h"
#include "tests/support/session_call.h"

namespace {

TEST(DefaultProtocol, HoldsTheDesignedDefaults)
{
    unsetenv("DSZLOG");
    PROTOCOL p;
    // Fills the record with a value that is no default, so a field which default_protocol forgets
    // to set shows up in the checks.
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
    // 120 characters are more than the field holds. The first 80 remain, followed by the ending
    // zero.
    std::string longer(120, 'L');
    setenv("DSZLOG", longer.c_str(), 1);
    default_protocol(&p);
    EXPECT_EQ(strlen(p.log_file), 80u);
    // Left set, the variable would give a log file to the records that later tests in this process
    // build.
    unsetenv("DSZLOG");
}

// prtcls.dat in the system directory of a caller's node.
class ProtocolFile : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("protocols");
        // Level 20 is the dividing line for the tests below: a record with s20 is open to this
        // user and one with s255 is not.
        state.session.user.online_sl = 20;
    }
    // Keys of the local keyboard, extended ones as 256 + scan code.
    static void press(std::initializer_list<uint16_t> keys)
    {
        for (uint16_t k : keys) ASSERT_TRUE(bios_stuff_key(k));
    }
    // The download command keeps its empty default. A built-in protocol named as int: in the
    // upload command is still offered for downloads, but an outside one is not.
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
    // A negative count writes the true number of records, and another value lets the header
    // disagree with the data. cut removes bytes from the end, which leaves the last record
    // incomplete.
    void write_file(const std::vector<PROTOCOL>& records, int count = -1, size_t cut = 0)
    {
        std::string bytes;
        unsigned n = count < 0 ? records.size() : static_cast<unsigned>(count);
        // The count takes two bytes, low byte first, so 5 is written as 05 00. The records follow
        // as raw structures, so the file layout is the memory layout of PROTOCOL.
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
    // The minus sign asks for the silent search. Two records have the key Z, and the earlier one
    // in the file wins.
    ASSERT_EQ(select_protocol(-'Z', &p), 0);
    EXPECT_STREQ(p.name, "Zmodem");
    EXPECT_EQ(p.type, PROTO_BATCH);  // type set from the built-in letter
    EXPECT_EQ(select_protocol(-'Q', &p), -1);
    EXPECT_EQ(find_protocol_by_key('X', &p), 0);
    EXPECT_EQ(p.type, PROTO_PLAIN);
}

TEST_F(ProtocolFile, RecordsTheUserMayNotUseAreSkipped)
{
    // The restricted record stands first, so the search has to go on past a matching key when its
    // access check fails. Level 20 reaches the second record, 19 reaches neither and 255 stops at
    // the first.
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
    // The header promises five records but one is there. Looking for Z runs into the end of the
    // file and fails, while X is found before that point.
    write_file({make("Xmodem", 'X', "int:x")}, 5);
    PROTOCOL p;
    EXPECT_EQ(select_protocol(-'Z', &p), -1);
    EXPECT_EQ(select_protocol(-'X', &p), 0);
    // Ten bytes are missing from the second record, so Zmodem must count as absent even though its
    // name and key may be readable.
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
    // No text field has an ending zero, so a plain string read would run on into the next field.
    // The access string is cleared below because a row of N would be taken as a condition.
    memset(&bad, 'N', sizeof bad);
    bad.key = 'N';
    memset(bad.sacs, 0, sizeof bad.sacs);
    write_file({bad});
    PROTOCOL p;
    ASSERT_EQ(select_protocol(-'N', &p), 0);
    // The last byte of a field is given up for the ending zero: 20 characters remain of the name
    // and 127 of the upload command.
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
    // The lost key is cleared in the user record as well, so the user no longer has a default that
    // points to no record.
    EXPECT_EQ(state.session.user.protocol, 0);
    // The size includes the ending zero, so 5 leaves room for four characters.
    get_protocol_name("Ask each time", out, 5);
    EXPECT_STREQ(out, "Ask ");
    state.session.user.protocol = 0;
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "None");
}

TEST_F(ProtocolFile, TheCallerChoosesByKeyAmongTheRecordsOfTheDirection)
{
    PROTOCOL upload_only = make("Upload only", 'U', "rz");
    PROTOCOL download_only = make("Download only", 'D', "");
    set_text_field(download_only.download_cmd, "sz %1");
    write_file({make("Xmodem", 'X', "int:x"), upload_only, download_only, make("Zmodem", 'Z', "int:z", "s255")});
    std::string prompts = numbered_prompt_text({});
    size_t at = prompts.find(":protocol format:[P179]");
    ASSERT_NE(at, std::string::npos);
    // The 23 characters are the label and its placeholder together. The new text shows key and
    // name, so a listed record can be recognised as X=Xmodem.
    prompts.replace(at, 23, ":protocol format:/DATA0=/DATA1");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    PROTOCOL p;
    // Q belongs to no record and D to one without an upload command, so both are passed over and
    // the prompt keeps waiting until Enter.
    type("QD\r");
    EXPECT_EQ(select_protocol(PROTOSEL_UPLOAD, &p), -1) << "D offers no upload; Enter chooses none";
    std::string listed = text_sent();
    EXPECT_NE(listed.find("[P178]"), std::string::npos) << listed;
    EXPECT_NE(listed.find("X=Xmodem"), std::string::npos) << listed;
    EXPECT_NE(listed.find("U=Upload only"), std::string::npos) << listed;
    EXPECT_NE(listed.find("[P181]"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Download only"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Zmodem"), std::string::npos) << "its SACS fails: " << listed;
    // The record's key is a capital D, so this also shows that letter case does not matter.
    type("d");
    ASSERT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), 0);
    EXPECT_STREQ(p.name, "Download only");
    type("ux");
    ASSERT_EQ(select_protocol(PROTOSEL_DEFAULT, &p), 0) << "U has no download command";
    EXPECT_STREQ(p.name, "Xmodem");
    type("x");
    EXPECT_EQ(ask_protocol_key(), 'X');
    // Enter alone gives 0, which is also the value of a user without a default protocol.
    type("\r");
    EXPECT_EQ(ask_protocol_key(), 0);
}

TEST_F(ProtocolFile, TheChoiceListsNoMoreRecordsThanTheFileHolds)
{
    PROTOCOL bad;
    memset(&bad, 'N', sizeof bad);
    bad.key = 'N';
    memset(bad.sacs, 0, sizeof bad.sacs);
    // The header claims nine records but two are present, so the list has to end with the file and
    // not with the count.
    write_file({make("Xmodem", 'X', "int:x"), bad}, 9);
    PROTOCOL p;
    // q matches nothing and is skipped, then n chooses the unterminated record.
    type("qn");
    ASSERT_EQ(select_protocol(PROTOSEL_UPLOAD, &p), 0);
    EXPECT_EQ(strlen(p.name), 20u) << "an unterminated name is cut inside its field";
    type("x");
    ASSERT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), 0);
    EXPECT_STREQ(p.name, "Xmodem");
}

TEST_F(ProtocolFile, ACountOfZeroOrAMissingFileChoosesNothing)
{
    write_file({}, 0);
    PROTOCOL p;
    EXPECT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), -1);
    unlink((root + "/prtcls.dat").c_str());
    EXPECT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), -1);
}

TEST_F(ProtocolFile, TheEditorCreatesTheFileAndAddsARecord)
{
    unlink((root + "/prtcls.dat").c_str());
    unsetenv("DSZLOG");
    // The editor reads the local keyboard, so the keys go into its buffer and not into the
    // caller's input. Escape has to be queued too, or the editor would not end.
    press({'c', KEY_ESC});
    edit_protocols();
    std::string bytes = file("prtcls.dat");
    // A new file starts with one record and c adds another, which makes the two bytes of the count
    // plus two records.
    ASSERT_EQ(bytes.size(), 2 + 2 * sizeof(PROTOCOL));
    EXPECT_EQ(bytes[0], 2);
    PROTOCOL p;
    // Skips the count and the first record to reach the one that was added.
    memcpy(&p, bytes.data() + 2 + sizeof p, sizeof p);
    EXPECT_STREQ(p.name, "A protocol");
}

TEST(LogFields, FieldsAreBlankSeparatedAndBounded)
{
    char out[81];
    // Fields count from 0 and leading blanks do not make an empty one, so Z is field 0 and 1000 is
    // field 1. A field past the end gives an empty string.
    get_log_field("  Z  1000 19200", 1, out);
    EXPECT_STREQ(out, "1000");
    get_log_field("Z 1", 5, out);
    EXPECT_STREQ(out, "");
    std::string wide(300, 'W');
    get_log_field(wide.c_str(), 0, out);
    EXPECT_EQ(strlen(out), 80u);
    // A code is compared with the start of the field, so the whole word Error matches E. An empty
    // list matches any text, so it cannot be used to mean that no code applies.
    EXPECT_EQ(match_log_codes("Error", "e,E"), 1);
    EXPECT_EQ(match_log_codes("Z", "e,E"), 0);
    EXPECT_EQ(match_log_codes("anything", ""), 1);
}

TEST(ExitCodes, ListedCodesDecideAndUnlistedOnesFollowTheOkList)
{
    PROTOCOL p;
    default_protocol(&p);
    // The x is not a number. It must neither match nor stop the reading, or the 4 behind it would
    // be lost.
    set_text_field(p.ul_error_codes, "3,x,4");
    set_text_field(p.carrier_codes, "");
    EXPECT_EQ(lookup_exit_code(&p, 3, 0), 1);
    EXPECT_EQ(lookup_exit_code(&p, 4, 0), 1);
    EXPECT_EQ(lookup_exit_code(&p, 7, 0), 0) << "no ok list: every other code is success";
    set_text_field(p.carrier_codes, "9");
    // The results are 0 for success, 1 for failure and 2 for a lost carrier. The last argument
    // picks the lists: 0 for an upload, 1 for a download.
    EXPECT_EQ(lookup_exit_code(&p, 9, 0), 2);
    set_text_field(p.dl_ok_codes, "0");
    EXPECT_EQ(lookup_exit_code(&p, 0, 1), 0);
    EXPECT_EQ(lookup_exit_code(&p, 1, 1), 1) << "with an ok list an unlisted code is a failure";
}

}  // namespace

namespace {

TEST(ShippedProtocols, TheSevenBuiltInsAndAnOutsideZmodemInExitCodeMode)
{
    FILE* f = fopen(VL_SOURCE_DIR "/data/default/SYSTEM/prtcls.dat", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[2];
    ASSERT_EQ(fread(head, 1, 2, f), 2u);
    unsigned count = head[0] | (head[1] << 8);
    std::vector<PROTOCOL> records(count);
    ASSERT_EQ(fread(records.data(), sizeof(PROTOCOL), count, f), count);
    EXPECT_EQ(fgetc(f), EOF) << "exactly 2 + 758 n bytes";
    fclose(f);
    // This has to stop the test on a mismatch, because the checks below index records 0 to 7
    // directly.
    ASSERT_EQ(count, 8u);
    for (int16_t i = 0; i < 7; ++i) {
        // Built-in protocols are numbered from 1 in the order of their letters, which leaves 0 to
        // mean an outside program.
        EXPECT_EQ(get_internal_protocol(&records[i]), i + 1) << records[i].name;
        EXPECT_EQ(records[i].key, INTERNAL_PROTOCOL_LETTERS[i]);
    }
    const PROTOCOL& outside = records[7];
    EXPECT_EQ(get_internal_protocol(&outside), 0);
    EXPECT_EQ(std::string(outside.upload_cmd).rfind("rz ", 0), 0u) << outside.upload_cmd;
    // A batch: the download list names the files, each becomes one of
    // sz's arguments.
    EXPECT_STREQ(outside.download_cmd, "xargs -a %1 -d \\n sz -q");
    EXPECT_EQ(outside.type, PROTO_BATCH);
    EXPECT_STREQ(outside.log_file, "") << "exit-code mode";
    EXPECT_EQ(lookup_exit_code(&outside, 0, 1), 0);
    EXPECT_EQ(lookup_exit_code(&outside, 1, 1), 1);
    EXPECT_EQ(lookup_exit_code(&outside, 128, 0), 1);
    std::vector<char> keys;
    for (const PROTOCOL& p : records) keys.push_back(p.key);
    // Sorting brings equal keys together, so looking at neighbours is enough to find a duplicate.
    // With a duplicate, the later record could not be reached by a user who may use the earlier
    // one.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "every key chooses one protocol";
}

}  // namespace
