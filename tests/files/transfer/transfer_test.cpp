#include "files/transfer/transfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PROTOCOL with_upload(const char* cmd) {
    PROTOCOL p;
    memset(&p, 0, sizeof p);
    strncpy(p.upload_cmd, cmd, sizeof p.upload_cmd - 1);
    p.type = 99;
    return p;
}

struct InternalCase {
    const char* cmd;
    int16_t number;
    uint8_t type;   // after set_internal_type; 99 = untouched
};

class InternalProtocol : public ::testing::TestWithParam<InternalCase> {};

TEST_P(InternalProtocol, IsRecognisedByItsLetter) {
    PROTOCOL p = with_upload(GetParam().cmd);
    EXPECT_EQ(get_internal_protocol(&p), GetParam().number) << GetParam().cmd;
    EXPECT_EQ(p.type, 99);
    EXPECT_EQ(set_internal_type(&p), GetParam().number);
    EXPECT_EQ(p.type, GetParam().type) << GetParam().cmd;
}

INSTANTIATE_TEST_SUITE_P(Table, InternalProtocol,
                         ::testing::Values(InternalCase{"int:X", 1, PROTO_PLAIN},
                                           InternalCase{"int:C", 2, PROTO_PLAIN},
                                           InternalCase{"int:K", 3, PROTO_PLAIN},
                                           InternalCase{"int:Y", 4, PROTO_NAMED},
                                           InternalCase{"int:B", 5, PROTO_BATCH},
                                           InternalCase{"int:G", 6, PROTO_BATCH},
                                           InternalCase{"int:Z", 7, PROTO_BATCH},
                                           InternalCase{"INT:z", 7, PROTO_BATCH},
                                           InternalCase{"Int:zmodem", 7, PROTO_BATCH},
                                           InternalCase{"int:Q", 0, 99},
                                           InternalCase{"int:", 0, 99},
                                           InternalCase{"int", 0, 99},
                                           InternalCase{"dsz port %1 rz", 0, 99},
                                           InternalCase{"", 0, 99}));

TEST(InternalProtocol, UnterminatedCommandFieldIsSafe) {
    PROTOCOL p;
    memset(&p, 'A', sizeof p);
    EXPECT_EQ(get_internal_protocol(&p), 0);
}

TEST(ReceivedFiles, AppendsBaseNamesCutToTwelve) {
    RECVFILE* list = nullptr;
    ASSERT_NE(add_received_file(&list, "C:\\TEMP\\FIRST.ZIP", 1600), nullptr);
    ASSERT_NE(add_received_file(&list, "LONGFILENAME.TEXT", 300), nullptr);
    ASSERT_NE(add_received_file(&list, "B:X", 0), nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "FIRST.ZIP");
    EXPECT_EQ(list->cps, 1600);
    EXPECT_STREQ(list->next->name, "LONGFILENAME");
    EXPECT_STREQ(list->next->next->name, "X");
    EXPECT_EQ(list->next->next->next, nullptr);
    free_received_files(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(ReceiveDriver, ReceivesNothingUntilInstalled) {
    RECVFILE* list = nullptr;
    receive_internal(&list, 6, nullptr, "Zmodem");
    EXPECT_EQ(list, nullptr);
}

}  // namespace
