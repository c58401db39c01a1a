// Digitised page sounds (.voc files) on the sound card.
//
// The card counts as configured when its voice driver file exists where the
// SOUND variable says (SOUND\drv\CT-VOICE.DRV); the file is only looked at,
// never run. The driver's calls are a table (VOICEDRIVER) whose default
// plays into the audio sink; another implementation may be installed.
#pragma once

#include <cstddef>
#include <cstdint>

// Card settings from BLASTER: the first 'A' is followed by the base port in
// hexadecimal, the first 'I' by the interrupt in decimal (upper-case
// letters). Missing: 220h and 7.
struct BLASTERSETTINGS {
    uint16_t base_port;
    uint16_t irq;
};
BLASTERSETTINGS read_blaster_settings(const char* blaster);

// SOUND, a '\' added when it lacks one, then "drv\CT-VOICE.DRV"; without
// SOUND the bare relative name. Returns 0, or -1 when it does not fit.
int make_voice_driver_path(const char* sound, char* out, size_t size);

// The driver's functions (number in BX on the card's own driver).
struct VOICEDRIVER {
    void (*set_base_port)(uint16_t port);                    // 1
    void (*set_irq)(uint16_t irq);                           // 2
    int (*init)();                                           // 3: 0 when the card answers
    void (*set_status_word)(volatile uint16_t* status);      // 5
    void (*start_output)(const uint8_t* data, size_t size);  // 6
    void (*stop_output)();                                   // 8
    void (*terminate)();                                     // 9
    // Does what the card's DMA and interrupt do by now (moves the samples
    // due, clears the status word at the end). Called on every wait pass.
    void (*service)();
};
// Null puts the default (audio sink) driver back.
void set_voice_driver(const VOICEDRIVER* driver);
const VOICEDRIVER& voice_driver();

// Reads the card settings, checks the driver file and sets base port and
// interrupt. Returns 1 when loaded, 0 when the file cannot be opened.
int load_voice_driver();
void unload_voice_driver();
int voice_driver_loaded();
// What the last load_voice_driver used.
BLASTERSETTINGS voice_card_settings();
const char* voice_driver_path();

// A .voc file less its header (the header's size is read at offset 14h).
struct VOICEDATA {
    size_t size;
    uint8_t* bytes;
};
// Null when the file cannot be opened, is not a voice file, or memory
// cannot be had.
VOICEDATA* load_voice_file(const char* path);
void free_voice_data(VOICEDATA* data);

// Plays a .voc file to its end; abort is called while it plays and a
// non-zero result stops the output. Returns 0 after playing, 1 when there is
// no driver, the card does not initialise or the file cannot be loaded.
int play_voice_file(const char* path, int (*abort)());

// Milliseconds the play loop waits between passes.
constexpr int VOICE_POLL_MS = 10;
// Voice files larger than this are refused.
constexpr size_t VOICE_MAX_BYTES = 64u * 1024 * 1024;
