// Loading the voice driver and voice files, and the play loop.
#include "platform/sound/voice.h"

#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/sound/voc_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t READ_PIECE = 65000;

// Unloading clears only loaded; card and path keep the values of the last load attempt.
struct DRIVERSTATE {
    int loaded;
    BLASTERSETTINGS card;
    char path[260];
};
DRIVERSTATE drv{0, {0x220, 7}, {0}};

// Reads the whole file in pieces of at most 65000 bytes.
bool read_whole(FILE* f, std::vector<uint8_t>& out)
{
    uint8_t piece[READ_PIECE];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0) {
        // Tested before the piece is appended, so out never exceeds the limit, and a larger file
        // is refused rather than cut short.
        if (out.size() + n > VOICE_MAX_BYTES) return false;
        out.insert(out.end(), piece, piece + n);
    }
    // fread gives 0 both at end of file and on an error; only ferror tells them apart.
    return !ferror(f);
}

}  // namespace

BLASTERSETTINGS read_blaster_settings(const char* blaster)
{
    BLASTERSETTINGS s{0x220, 7};
    if (!blaster) return s;
    if (const char* a = strchr(blaster, 'A')) {
        char* end = nullptr;
        unsigned long v = strtoul(a + 1, &end, 16);
        if (end != a + 1 && v <= 0xFFFF) s.base_port = uint16_t(v);
    }
    if (const char* i = strchr(blaster, 'I')) {
        char* end = nullptr;
        unsigned long v = strtoul(i + 1, &end, 10);
        if (end != i + 1 && v <= 0xFFFF) s.irq = uint16_t(v);
    }
    return s;
}

int make_voice_driver_path(const char* sound, char* out, size_t size)
{
    const char* tail = "drv\\CT-VOICE.DRV";
    size_t n = sound ? strlen(sound) : 0;
    // An empty or null directory counts as already ended, so the path stays relative instead of
    // starting at the root.
    bool slash = n == 0 || sound[n - 1] == '\\';
    // Counts the separator and the final zero: "C:\SB" needs 5 + 1 + 16 + 1 = 23 bytes. When that
    // does not fit, out is left untouched.
    size_t need = n + (slash ? 0 : 1) + strlen(tail) + 1;
    if (need > size) return -1;
    snprintf(out, size, "%s%s%s", sound ? sound : "", slash ? "" : "\\", tail);
    return 0;
}

int load_voice_driver()
{
    unload_voice_driver();
    drv.card = read_blaster_settings(getenv("BLASTER"));
    if (make_voice_driver_path(getenv("SOUND"), drv.path, sizeof drv.path) != 0) return 0;
    // The driver file is opened only to prove that it is there; nothing is read from it.
    FILE* f = shared_open(drv.path, "rb");
    if (!f) return 0;
    fclose(f);
    drv.loaded = 1;
    voice_driver().set_base_port(drv.card.base_port);
    voice_driver().set_irq(drv.card.irq);
    return 1;
}

void unload_voice_driver() { drv.loaded = 0; }
int voice_driver_loaded() { return drv.loaded; }
BLASTERSETTINGS voice_card_settings() { return drv.card; }
const char* voice_driver_path() { return drv.path; }

VOICEDATA* load_voice_file(const char* path)
{
    FILE* f = path ? shared_open(path, "rb/32512") : nullptr;
    if (!f) return nullptr;
    std::vector<uint8_t> file;
    bool ok = read_whole(f, file);
    fclose(f);
    size_t header = 0;
    if (!ok || !voc_header_size(file.data(), file.size(), &header)) return nullptr;
    VOICEDATA* v = static_cast<VOICEDATA*>(malloc(sizeof(VOICEDATA)));
    if (!v) return nullptr;
    v->size = file.size() - header;
    // malloc(0) may return null, which would look like a failure when the header is the whole
    // file.
    v->bytes = static_cast<uint8_t*>(malloc(v->size ? v->size : 1));
    if (!v->bytes) {
        free(v);
        return nullptr;
    }
    memcpy(v->bytes, file.data() + header, v->size);
    return v;
}

void free_voice_data(VOICEDATA* data)
{
    if (!data) return;
    free(data->bytes);
    free(data);
}

int play_voice_file(const char* path, int (*abort)())
{
    if (!load_voice_driver()) return 1;
    const VOICEDRIVER& d = voice_driver();
    if (d.init() != 0) {
        unload_voice_driver();
        return 1;
    }
    // Volatile, because it changes through the pointer given to the driver and the loop below must
    // read it afresh.
    volatile uint16_t status = 0;
    d.set_status_word(&status);
    VOICEDATA* data = load_voice_file(path);
    if (!data) {
        d.terminate();
        unload_voice_driver();
        return 1;
    }
    d.start_output(data->bytes, data->size);
    bool stopped = false;
    while (status != 0) {
        // After a stop request abort is not asked again, but servicing goes on until status is 0;
        // only then is the data freed. An aborted play also returns 0.
        if (abort && !stopped && abort() != 0) {
            d.stop_output();
            stopped = true;
        }
        d.service();
        if (status != 0) host_sleep_ms(VOICE_POLL_MS);
    }
    free_voice_data(data);
    d.terminate();
    unload_voice_driver();
    return 0;
}
