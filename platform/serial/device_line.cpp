/*
 * Drives a host tty through a table of callbacks that share one heap-allocated state record,
 * passed around as the opaque ctx. Rate, flow control and modem signals are stored in that record
 * first and pushed to the descriptor only while it is open, so they may be set before opening and
 * each fresh open applies them again. Reads and writes do not wait: 0 means nothing moved now, a
 * negative result means failure. The loss of a pty's far end is latched in hung_up instead of
 * being returned as an error.
 */
#include "platform/serial/device_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct DEVICELINE {
    DEVICESETTINGS settings{};
    int fd = -1;
    bool hung_up = false;  // the far end of a pty has closed
    uint8_t signals = LINE_DTR | LINE_RTS;
    int rts_cts = 0;
    // 0 leaves the speed the device already has.
    uint32_t rate = 0;
};

DEVICELINE* of(void* ctx) { return static_cast<DEVICELINE*>(ctx); }

struct RATESPEED {
    uint32_t rate;
    speed_t speed;
};

// Must stay in ascending order: speed_for keeps the last entry that fits, so 14400 gives B9600 and
// a rate above 460800 gives B460800.
const RATESPEED SPEEDS[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

// The highest host speed not above rate (300 at least).
speed_t speed_for(uint32_t rate)
{
    speed_t best = B300;
    for (const RATESPEED& s : SPEEDS)
        if (s.rate <= rate) best = s.speed;
    return best;
}

void apply_modem_lines(DEVICELINE* d)
{
    int bits = TIOCM_DTR | TIOCM_RTS;
    int set = 0;
    if (d->signals & LINE_DTR) set |= TIOCM_DTR;
    if (d->signals & LINE_RTS) set |= TIOCM_RTS;
    // A pty has no modem lines; the calls fail there and nothing is lost.
    int clear = bits & ~set;
    // TIOCMBIS and TIOCMBIC touch only the bits named. With signals holding LINE_DTR alone, DTR is
    // raised here and RTS is dropped by the next call.
    if (set) ioctl(d->fd, TIOCMBIS, &set);
    if (clear) ioctl(d->fd, TIOCMBIC, &clear);
}

int apply_termios(DEVICELINE* d)
{
    termios t{};
    if (tcgetattr(d->fd, &t) != 0) return -1;
    cfmakeraw(&t);
    // CLOCAL keeps a carrier drop from hanging up the tty; carrier is read separately in
    // dl_get_signals.
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    if (d->rts_cts) t.c_cflag |= CRTSCTS;
    // VMIN 1 so that "no data" is EAGAIN (O_NONBLOCK) and 0 means hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (d->rate != 0) {
        cfsetispeed(&t, speed_for(d->rate));
        cfsetospeed(&t, speed_for(d->rate));
    }
    return tcsetattr(d->fd, TCSANOW, &t);
}

bool peer_gone(DEVICELINE* d)
{
    if (d->hung_up) return true;
    pollfd p{d->fd, POLLIN, 0};
    // The zero timeout makes this a glance, not a wait. POLLHUP and POLLERR are reported even
    // though only POLLIN is requested.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) d->hung_up = true;
    return d->hung_up;
}

int dl_open(void* ctx)
{
    DEVICELINE* d = of(ctx);
    // An open line is left untouched, including its hung_up state; only a close followed by an
    // open clears that.
    if (d->fd >= 0) return 0;
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    d->fd = open(d->settings.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->fd < 0) return -1;
    if (!isatty(d->fd) || apply_termios(d) != 0) {
        close(d->fd);
        d->fd = -1;
        return -1;
    }
    d->hung_up = false;
    apply_modem_lines(d);
    return 0;
}

void dl_close(void* ctx)
{
    DEVICELINE* d = of(ctx);
    if (d->fd >= 0) close(d->fd);
    d->fd = -1;
}

int dl_read(void* ctx, uint8_t* buf, int count)
{
    DEVICELINE* d = of(ctx);
    if (d->fd < 0) return -1;
    ssize_t got = read(d->fd, buf, static_cast<size_t>(count));
    // Without O_NONBLOCK's EAGAIN, 0 is the end of the line: the far end of
    // a pty has closed (a hung-up device reads the same).
    if (got == 0 && count > 0) {
        // Only peer mode latches the hang-up here; in the other modes a later read simply tries
        // again.
        d->hung_up = d->hung_up || d->settings.carrier_mode == CARRIER_PEER;
        return 0;
    }
    if (got > 0) return static_cast<int>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    // EIO: the far end of a pty has closed.
    if (errno == EIO) {
        d->hung_up = true;
        return 0;
    }
    return -1;
}

int dl_write(void* ctx, const uint8_t* buf, int count)
{
    DEVICELINE* d = of(ctx);
    if (d->fd < 0) return -1;
    // Claims the whole block as written, so output queued for a vanished peer drains instead of
    // blocking the caller.
    if (d->hung_up) return count;
    ssize_t put = write(d->fd, buf, static_cast<size_t>(count));
    if (put >= 0) return static_cast<int>(put);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    if (errno == EIO) {
        d->hung_up = true;
        return count;
    }
    return -1;
}

int dl_flush(void* ctx)
{
    DEVICELINE* d = of(ctx);
    if (d->fd < 0) return -1;
    if (d->hung_up) return 0;
    int queued = 0;
    // A device that cannot report its queue counts as empty, so a caller waiting for output to
    // drain can finish.
    if (ioctl(d->fd, TIOCOUTQ, &queued) != 0) return 0;
    return queued;
}

uint8_t dl_get_signals(void* ctx)
{
    DEVICELINE* d = of(ctx);
    if (d->fd < 0) return 0;
    uint8_t s = 0;
    int bits = 0;
    bool have_bits = ioctl(d->fd, TIOCMGET, &bits) == 0;
    if (have_bits) {
        if (bits & TIOCM_CTS) s |= LINE_CTS;
        if (bits & TIOCM_DSR) s |= LINE_DSR;
        if (bits & TIOCM_RI) s |= LINE_RI;
    } else {
        // Without modem lines, CTS and DSR are taken as on.
        s |= LINE_CTS | LINE_DSR;
    }
    switch (d->settings.carrier_mode) {
    case CARRIER_PEER:
        if (!peer_gone(d)) s |= LINE_DCD;
        break;
    case CARRIER_ALWAYS: s |= LINE_DCD; break;
    default:
        if (have_bits && (bits & TIOCM_CAR)) s |= LINE_DCD;
        break;
    }
    return s;
}

void dl_set_signals(void* ctx, uint8_t signals)
{
    DEVICELINE* d = of(ctx);
    d->signals = signals;
    if (d->fd >= 0) apply_modem_lines(d);
}

int dl_set_rate(void* ctx, uint32_t rate)
{
    DEVICELINE* d = of(ctx);
    d->rate = rate;
    return d->fd >= 0 ? apply_termios(d) : 0;
}

void dl_set_flow(void* ctx, int rts_cts)
{
    DEVICELINE* d = of(ctx);
    d->rts_cts = rts_cts;
    if (d->fd >= 0) apply_termios(d);
}

void dl_set_break(void* ctx, int on)
{
    DEVICELINE* d = of(ctx);
    if (d->fd >= 0) ioctl(d->fd, on ? TIOCSBRK : TIOCCBRK);
}

void dl_prepare_wait(void* ctx, HOSTWAIT* wait, int want_write)
{
    DEVICELINE* d = of(ctx);
    if (d->fd < 0) return;
    if (d->hung_up) {
        // A closed pty would make poll return at once every time, so the descriptor is withheld
        // and a one-second timeout is requested instead.
        merge_wait_timeout(wait, 1000);
        return;
    }
    wait->fd = d->fd;
    wait->events = POLLIN;
    if (want_write) wait->events |= POLLOUT;
    // Carrier on a real device changes without waking poll.
    if (d->settings.carrier_mode == CARRIER_DCD) merge_wait_timeout(wait, 250);
}

void dl_destroy(void* ctx)
{
    dl_close(ctx);
    delete of(ctx);
}

const LINEOPS DEVICE_OPS = {
    .open = dl_open,
    .close = dl_close,
    .read = dl_read,
    .write = dl_write,
    .flush = dl_flush,
    .get_signals = dl_get_signals,
    .set_signals = dl_set_signals,
    .set_rate = dl_set_rate,
    .set_flow = dl_set_flow,
    .set_break = dl_set_break,
    .prepare_wait = dl_prepare_wait,
    .destroy = dl_destroy,
};

}  // namespace

LINE create_device_line(const DEVICESETTINGS* settings)
{
    // The path must end within its array, since open would otherwise read past it. A rejected
    // setting yields an empty LINE; a valid one allocates state that dl_destroy frees, and the
    // device stays unopened until dl_open.
    if (settings == nullptr || std::memchr(settings->path, '\0', sizeof settings->path) == nullptr ||
        settings->path[0] == '\0' || settings->carrier_mode > CARRIER_ALWAYS)
        return LINE{};
    DEVICELINE* d = new DEVICELINE;
    d->settings = *settings;
    return LINE{&DEVICE_OPS, d};
}
