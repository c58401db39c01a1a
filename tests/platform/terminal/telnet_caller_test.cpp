// Keys from a real TCP telnet client on 127.0.0.1, through the telnet line
// and its virtual modem behind the FOSSIL service: the CR NUL that telnet
// puts after a typed CR, and cursor keys.

#include <string>

#include "tests/platform/terminal/telnet_call_fixture.h"

namespace {

class TelnetCallerTest : public TelnetCallTest {
protected:
    void client_types(const std::string& bytes)
    {
        ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Let the bytes arrive at the line before the input starts.
        poll_real_until([] { return fossil_char_ready() != 0; }, std::chrono::microseconds(200));
    }
};

TEST_F(TelnetCallerTest, CarriageReturnNulEndsEachLineOnce)
{
    client_types(std::string("yes\r\0no\r\0", 9));
    char buf[20];
    EXPECT_STREQ(input_line(buf, 10), "yes");
    EXPECT_STREQ(input_line(buf, 10), "no");
}

TEST_F(TelnetCallerTest, CursorKeysArriveAsExtendedKeys)
{
    client_types("\033[A\033[Dq");
    EXPECT_EQ(get_key(0), KEY_UP);
    EXPECT_EQ(get_key(0), KEY_LEFT);
    EXPECT_EQ(get_key(0), 'q');
}

TEST_F(TelnetCallerTest, ClientGoingAwayEndsTheCall)
{
    close(client);
    client = -1;
    poll_real_until([] { return fossil_no_carrier() != 0; }, std::chrono::microseconds(200));
    // The modem's "NO CARRIER" comes first, as the caller's bytes; then the
    // carrier watch ends the wait.
    std::string heard;
    uint16_t key = 0;
    for (int i = 0; i < 40; ++i) {
        key = get_key(0);
        if (key == KEY_LOCAL || key == KEY_CALL_ENDED) break;
        heard += static_cast<char>(key);
    }
    EXPECT_EQ(key, KEY_LOCAL);
    EXPECT_NE(heard.find("NO CARRIER"), std::string::npos);
    EXPECT_EQ(state.session.logged_off, 1);
}

}  // namespace
