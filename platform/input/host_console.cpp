/*
 * Switches a terminal to raw input and puts its old modes back on the way out. host_console_open
 * saves the modes in static data, installs the exit hooks, then goes raw, turns mouse reports on
 * if wanted and connects the keyboard and mouse driver. host_console_restore undoes this from the
 * same statics, whether called directly, by atexit or from a signal handler, and modes_saved tells
 * it whether there is anything to undo.
 */
#include "platform/input/host_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse_driver.h"

namespace {

// Everything the restore path touches is plain static data, so it stays
// async-signal-safe: tcsetattr and write only.
termios saved_modes;
volatile sig_atomic_t modes_saved = 0;
volatile sig_atomic_t mouse_on = 0;
int term_in_fd = -1;
int term_out_fd = -1;
char restore_text[128];
volatile sig_atomic_t restore_len = 0;
bool handlers_installed = false;

constexpr char MOUSE_ENABLE_SEQ[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char MOUSE_DISABLE_SEQ[] = "\033[?1006l\033[?1002l\033[?1000l";

constexpr int EXIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

void write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone: nothing to restore to
        }
        p += w;
        n -= size_t(w);
    }
}

// The signal is blocked while its own handler runs, so raise leaves it pending and the default
// action strikes once this function returns.
void on_exit_signal(int sig)
{
    int saved_errno = errno;
    host_console_restore();
    errno = saved_errno;
    // SA_RESETHAND put the default action back: end the way the signal asks.
    raise(sig);
}

void restore_at_exit() { host_console_restore(); }

void install_handlers()
{
    if (handlers_installed) return;
    handlers_installed = true;
    atexit(restore_at_exit);
    for (int sig : EXIT_SIGNALS) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup and friends: keep ignoring
        struct sigaction sa {};
        sa.sa_handler = on_exit_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

void make_raw(termios* t)
{
    t->c_iflag &= tcflag_t(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK));
    // With ISIG off, Ctrl-C arrives as byte 3 instead of raising SIGINT; with ICANON off, bytes
    // come without waiting for a line end.
    t->c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    t->c_cflag &= tcflag_t(~(CSIZE | PARENB));
    t->c_cflag |= CS8;
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    // Output keeps its processing: the renderer positions every cell, and
    // plain text written by tools still gets CR before LF.
}

}  // namespace

int host_terminal_offers_mouse(const char* term)
{
    if (!term || !*term) return 0;
    static const char* const NO_MOUSE_TERMS[] = {"dumb",  "linux", "vt52",   "vt100", "vt102",
                                                 "vt220", "ansi",  "cons25", "cygwin"};
    // Names must match exactly, and a name not listed counts as offering the mouse.
    for (const char* t : NO_MOUSE_TERMS)
        if (strcmp(term, t) == 0) return 0;
    return 1;
}

int host_console_open(int in_fd, int out_fd, int want_mouse)
{
    if (!isatty(in_fd)) {
        bios_keyboard_attach(-1);
        mouse_driver_install(&console_mouse, 0);
        return 0;
    }
    termios t{};
    if (tcgetattr(in_fd, &t) != 0) return -1;
    // A second open without a restore keeps the first saved modes; saving again would record raw
    // mode as the state to return to. The flag is set last because the restore path relies on the
    // other three once it is set.
    if (!modes_saved) {
        saved_modes = t;
        term_in_fd = in_fd;
        term_out_fd = out_fd;
        modes_saved = 1;
    }
    install_handlers();
    make_raw(&t);
    if (tcsetattr(in_fd, TCSANOW, &t) != 0) return -1;
    int mouse = want_mouse && host_terminal_offers_mouse(getenv("TERM"));
    if (mouse) {
        write_all(out_fd, MOUSE_ENABLE_SEQ, sizeof MOUSE_ENABLE_SEQ - 1);
        mouse_on = 1;
    }
    mouse_driver_install(&console_mouse, mouse);
    bios_keyboard_attach(in_fd);
    return 1;
}

void host_console_restore()
{
    if (!modes_saved) return;
    if (mouse_on) {
        write_all(term_out_fd, MOUSE_DISABLE_SEQ, sizeof MOUSE_DISABLE_SEQ - 1);
        mouse_on = 0;
    }
    // TCSAFLUSH discards unread input, so mouse reports still queued do not reach the next reader
    // as typed text.
    tcsetattr(term_in_fd, TCSAFLUSH, &saved_modes);
    if (restore_len > 0) write_all(term_out_fd, restore_text, size_t(restore_len));
    modes_saved = 0;
}

void host_console_set_restore_text(const char* text)
{
    // The length is zeroed before the copy and set after it, because a restore, even one from a
    // signal handler, goes by it when deciding whether to write the text.
    restore_len = 0;
    if (!text) return;
    size_t n = strlen(text);
    if (n > sizeof restore_text - 1) n = sizeof restore_text - 1;
    memcpy(restore_text, text, n);
    restore_len = sig_atomic_t(n);
}
