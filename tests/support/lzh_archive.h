// LZH archives made byte by byte for tests (the host's lha only unpacks):
// one stored ("-lh0-") member per call, at header level 0 or 2, with the
// CRC-16 lha checks. The end mark is a zero byte.
#pragma once

#include <cstdint>
#include <string>

inline uint16_t lzh_crc16(const std::string& data)
{
    uint16_t c = 0;
    for (unsigned char b : data) {
        c ^= b;
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    }
    return c;
}

inline void lzh_put16(std::string* s, uint32_t v)
{
    *s += static_cast<char>(v & 0xFF);
    *s += static_cast<char>((v >> 8) & 0xFF);
}

inline void lzh_put32(std::string* s, uint32_t v)
{
    lzh_put16(s, v & 0xFFFF);
    lzh_put16(s, v >> 16);
}

// A level-0 member: the name as stored, the data, and what the header says
// of the sizes and the method (declared_size -1: the data's own size).
inline std::string lzh_level0(const std::string& name, const std::string& data, const char* method = "-lh0-",
                              long long original = -1)
{
    std::string body = method;
    lzh_put32(&body, static_cast<uint32_t>(data.size()));
    lzh_put32(&body, static_cast<uint32_t>(original < 0 ? static_cast<long long>(data.size()) : original));
    lzh_put16(&body, 0x6000);  // 12:00:00
    lzh_put16(&body, 0x5A6F);  // 2025-03-15
    body += '\x20';
    body += '\0';  // level
    body += static_cast<char>(name.size());
    body += name;
    lzh_put16(&body, original == 0 ? 0 : lzh_crc16(data));
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    std::string out;
    out += static_cast<char>(body.size());
    out += static_cast<char>(sum & 0xFF);
    return out + body + data;
}

// A level-2 member: the file name and, when not empty, the directory
// (parts separated by 0xFF) in extended headers.
inline std::string lzh_level2(const std::string& name, const std::string& data, const std::string& dir = "")
{
    std::string ext;
    std::string file_ext = std::string(1, '\x01') + name;
    std::string dir_ext = std::string(1, '\x02') + dir;
    uint32_t file_size = static_cast<uint32_t>(file_ext.size() + 2);
    uint32_t dir_size = dir.empty() ? 0 : static_cast<uint32_t>(dir_ext.size() + 2);
    ext += file_ext;
    lzh_put16(&ext, dir_size);
    if (!dir.empty()) {
        ext += dir_ext;
        lzh_put16(&ext, 0);
    }
    std::string h;
    lzh_put16(&h, static_cast<uint32_t>(26 + ext.size()));
    h += "-lh0-";
    lzh_put32(&h, static_cast<uint32_t>(data.size()));
    lzh_put32(&h, static_cast<uint32_t>(data.size()));
    lzh_put32(&h, 1700000000u);
    h += '\x20';
    h += '\x02';
    lzh_put16(&h, lzh_crc16(data));
    h += 'U';
    lzh_put16(&h, file_size);
    return h + ext + data;
}
