/*
 * Puts test bytes on disk, hands command lines to the shell and cuts the samples out of a WAV
 * image.
 */
#include "sound_test_util.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int run(const std::string& command) { return system(command.c_str()); }

std::string wav_data(const std::string& wav)
{
    size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        uint32_t len;
        memcpy(&len, wav.data() + pos + 4, 4);
        if (wav.compare(pos, 4, "data") == 0) return wav.substr(pos + 8, len);
        // RIFF pads odd chunks to an even length: a len of 5 advances 14 bytes.
        pos += 8 + len + (len & 1);
    }
    return "";
}
