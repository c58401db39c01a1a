/*
 * Appends stamped notices and received bytes to a log held in one FILE pointer. Null means closed:
 * modem_log then does nothing, and modem_read_echo still returns its byte but neither shows nor
 * records it. Both pass each write through check_log_write, which flushes it or closes the log.
 */
#include <cstdio>
#include <ctime>

#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include <cerrno>

#include "platform/context/session_link.h"
#include "platform/modem/modem_internal.h"
#include "platform/serial/fossil.h"

namespace {

FILE* modem_log_file = nullptr;

constexpr uint8_t ECHO_ATTRIBUTE = 0x0F;

// A failed write closes the log so the node goes on without it.
void check_log_write(int result)
{
    if (result >= 0 && std::fflush(modem_log_file) == 0) return;
    // Taken before fclose, which can change errno.
    int error = errno;
    std::fclose(modem_log_file);
    modem_log_file = nullptr;
    session_link().log_file_error("modem.log", error);
}

}  // namespace

int open_modem_log(const char* dos_path)
{
    if (modem_log_file) return 0;
    modem_log_file = shared_open(dos_path, "ab");
    return modem_log_file ? 0 : -1;
}

void close_modem_log()
{
    if (!modem_log_file) return;
    if (std::fclose(modem_log_file) != 0) session_link().log_file_error("modem.log", errno);
    modem_log_file = nullptr;
}

bool modem_log_is_open() { return modem_log_file != nullptr; }

void modem_log(const char* text)
{
    if (!modem_log_file) return;
    time_t now = host_now();
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[64];
    // When strftime returns 0 the buffer's contents are undefined.
    if (std::strftime(stamp, sizeof stamp, "%c", &local) == 0) stamp[0] = '\0';
    check_log_write(std::fprintf(modem_log_file, "\n%s at %s\n", text, stamp));
}

uint8_t modem_read_echo()
{
    uint8_t b = uint8_t(fossil_recv_wait() & 0xFF);
    if (!modem_log_file) return b;
    echo_modem_byte(b, ECHO_ATTRIBUTE);
    // CR, LF and bytes from 20h are written as they are; other control bytes become a caret and
    // the byte plus 40h, so 07h is logged as ^G.
    if (b == '\r' || b == '\n' || b >= 0x20)
        check_log_write(std::fputc(b, modem_log_file) == EOF ? -1 : 0);
    else
        check_log_write(std::fprintf(modem_log_file, "^%c", b + 0x40));
    return b;
}
