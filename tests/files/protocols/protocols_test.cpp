#include "files/protocols/protocols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "session/runstate.h"

namespace {

TEST(DefaultProtocol, HoldsTheDesignedDefaults) {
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

TEST(DefaultProtocol, TakesTheLogFileFromDszlogCutTo80) {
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

class ProtocolName : public ::testing::Test {
protected:
    void SetUp() override {
        init_run_state(state_);
        old_ = set_run_state(&state_);
    }
    void TearDown() override {
        install_protocol_services(nullptr);
        set_run_state(old_);
    }
    RUNSTATE state_;
    RUNSTATE* old_ = nullptr;
};

int16_t zmodem_only(int16_t mode, PROTOCOL* out) {
    if (mode != -'Z') return -1;
    default_protocol(out);
    strcpy(out->name, "Zmodem");
    out->key = 'Z';
    return 0;
}

TEST_F(ProtocolName, NamesTheUsersDefault) {
    PROTOCOLSERVICES s = {};
    s.select_protocol = zmodem_only;
    install_protocol_services(&s);
    state_.session.user.protocol = 'Z';
    char out[32];
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "Zmodem");
    EXPECT_EQ(state_.session.user.protocol, 'Z');
}

TEST_F(ProtocolName, LostDefaultIsResetAndTheDefaultTextShown) {
    PROTOCOLSERVICES s = {};
    s.select_protocol = zmodem_only;
    install_protocol_services(&s);
    state_.session.user.protocol = 'X';
    char out[32];
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "None");
    EXPECT_EQ(state_.session.user.protocol, 0);
    get_protocol_name("Ask each time", out, 5);
    EXPECT_STREQ(out, "Ask ");
}

TEST_F(ProtocolName, NothingChosenUntilTheChooserIsInstalled) {
    PROTOCOL p;
    EXPECT_EQ(select_protocol(PROTOSEL_DOWNLOAD, &p), -1);
    EXPECT_EQ(ask_protocol_key(), 0);
    EXPECT_LT(run_protocol(&p, "X.ZIP", 1), 0);
    RECVFILE* list = nullptr;
    EXPECT_EQ(scan_received_files(&p, 0, &list), -1);
    EXPECT_EQ(list, nullptr);
    state_.session.user.protocol = 'Z';
    char out[16];
    get_protocol_name("None", out, sizeof out);
    EXPECT_STREQ(out, "None");
}

}  // namespace
