/*
 * Decides what a failed disk operation reports, asking on the console only when no fixed rule
 * settles it. raise_critical_error turns the host errno into a DOS code, works out the drive and
 * hands both to critical_error_handler, which tries its fixed answers before it prompts. The
 * CD-ROM bitmap it consults is filled by load_cdrom_drives_from_env, which has to run before the
 * setting has any effect.
 */
#include "platform/fileio/critical_error.h"

#include "platform/context/console_link.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

uint8_t cdrom_drives[4] = {0, 0, 0, 0};

namespace {

constexpr uint16_t NOT_A_DISK = 0x8000;
constexpr int ANSWER_SECONDS = 10;
constexpr int KEY_POLL_MS = 50;

// DOS critical error codes.
enum {
    CRIT_WRITE_PROTECT = 0,
    CRIT_UNKNOWN_UNIT = 1,
    CRIT_NOT_READY = 2,
    CRIT_UNKNOWN_MEDIA = 7,
    CRIT_WRITE_FAULT = 10,
    CRIT_READ_FAULT = 11,
};

// The range test keeps the index inside the four bytes, since the drive number can be as high as
// 255. Drive 4 (E) is bit 4 of byte 0.
bool is_cdrom(int drive) { return drive < 32 && (cdrom_drives[drive / 8] >> (drive % 8)) & 1; }

int read_answer_key()
{
    const CONSOLELINK& h = console_link();
    if (h.local_key_ready()) return h.read_local_key();
    return h.read_line_byte();
}

int outcome_of_key(int key)
{
    // R has no case of its own: it shares outcome 1 with every unlisted key, and with the -1 of a
    // read that found nothing.
    switch (toupper(key & 0xFF)) {
    case 'A': return 2;
    case 'I': return 0;
    case 'F': return 3;
    default: return 1;
    }
}

}  // namespace

void load_cdrom_drives_from_env()
{
    for (uint8_t& b : cdrom_drives) b = 0;
    const char* letters = getenv("VLNR_CDROM_DRIVES");
    // An unset variable leaves every drive clear, and characters other than letters are skipped.
    for (const char* p = letters; p && *p; p++) {
        int c = toupper(static_cast<unsigned char>(*p));
        if (c >= 'A' && c <= 'Z') cdrom_drives[(c - 'A') / 8] |= uint8_t(1u << ((c - 'A') % 8));
    }
}

int critical_error_handler(int error_code, uint16_t device_word)
{
    if (device_word & NOT_A_DISK) return 2;
    int drive = device_word & 0xFF;
    // Tested before the A to C rule, so a CD-ROM on one of those letters yields 3 and not 0.
    if (is_cdrom(drive)) return 3;
    if (drive < 3) return 0;
    const CONSOLELINK& h = console_link();
    char text[96];
    snprintf(text, sizeof text, "Critical Error: %d on drive %c\r\nA)bort, R)etry, I)gnore, F)ail: ", error_code,
             'A' + drive);
    h.print(text, 0);
    time_t start = host_now();
    while (!h.is_key_waiting()) {
        if (host_now() - start >= ANSWER_SECONDS) return 3;
        host_sleep_ms(KEY_POLL_MS);
    }
    return outcome_of_key(read_answer_key());
}

int map_critical_error(int host_errno, int writing)
{
    switch (host_errno) {
    case EROFS: return CRIT_WRITE_PROTECT;
    case ENXIO:
    case ENODEV: return CRIT_UNKNOWN_UNIT;
    case ENOMEDIUM: return CRIT_NOT_READY;
    case EMEDIUMTYPE: return CRIT_UNKNOWN_MEDIA;
    case EIO: return writing ? CRIT_WRITE_FAULT : CRIT_READ_FAULT;
    default: return -1;
    }
}

int raise_critical_error(int host_errno, const char* dos_path, int writing)
{
    int code = map_critical_error(host_errno, writing);
    if (code < 0) return -1;
    // The current drive serves for a null path or one without a drive letter. A path starting with
    // "d:" gives device word 3, with the not-a-disk bit clear.
    char drive = get_current_drive();
    if (dos_path && isalpha(static_cast<unsigned char>(dos_path[0])) && dos_path[1] == ':')
        drive = char(toupper(static_cast<unsigned char>(dos_path[0])));
    return critical_error_handler(code, uint16_t(drive - 'A'));
}
