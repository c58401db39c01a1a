// CONFIG.DAT: the whole record written and read back, and the size rules of
// the programs that read it. A bad file never changes the record in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "store/records/config_defaults.h"
#include "store/records/config_file.h"
#include "tests/store/records/test_dir.h"

namespace {

CONFIG sample_config()
{
    CONFIG c;
    set_installer_config(c, "C:\\VELNOR");
    strcpy(c.sysop_name, "The Sysop");
    c.reserved_3470[100] = 0x99;  // reserved bytes travel unchanged
    return c;
}

// Takes the record's bytes straight from memory, which is comparable with the file because the
// file is nothing but that 4096-byte image.
std::vector<unsigned char> image_of(const CONFIG& c)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&c);
    return std::vector<unsigned char>(p, p + sizeof c);
}

// Fills every byte with 0x77, so still_marked can tell by one memcmp whether a refused load
// changed the record.
CONFIG marked()
{
    CONFIG c;
    memset(&c, 0x77, sizeof c);
    return c;
}

bool still_marked(const CONFIG& c)
{
    CONFIG m = marked();
    return memcmp(&c, &m, sizeof c) == 0;
}

}  // namespace

using ConfigFile = DriveC;

TEST_F(ConfigFile, SavedRecordIsTheFileByteForByte)
{
    CONFIG c = sample_config();
    ASSERT_EQ(save_config("C:\\CONFIG.DAT", c), REC_OK);
    EXPECT_EQ(slurp("CONFIG.DAT"), image_of(c));
    EXPECT_EQ(mode_of("CONFIG.DAT"), 0600u);
    // A file of exactly 4096 bytes satisfies all three rules. The lower-case path in the load also
    // shows that the drive lookup finds CONFIG.DAT whatever the case.
    for (int rule : {CONFIG_RULE_NODE, CONFIG_RULE_STRICT, CONFIG_RULE_PREFIX}) {
        CONFIG back = marked();
        size_t len = 0;
        ASSERT_EQ(load_config("C:\\config.dat", back, rule, nullptr, &len), REC_OK) << rule;
        EXPECT_EQ(len, 4096u);
        EXPECT_EQ(memcmp(&back, &c, sizeof c), 0);
    }
}

TEST_F(ConfigFile, SavingReplacesTheOldFileWhole)
{
    // The old file is longer than the record: without truncation, 5000 - 4096 = 904 bytes of 0xAA
    // would remain behind the new image.
    put("CONFIG.DAT", std::vector<unsigned char>(5000, 0xAA));
    CONFIG c = sample_config();
    ASSERT_EQ(save_config("C:\\CONFIG.DAT", c), REC_OK);
    EXPECT_EQ(slurp("CONFIG.DAT"), image_of(c));
    EXPECT_EQ(std::filesystem::directory_iterator(root)->path().filename(), "CONFIG.DAT");
}

TEST_F(ConfigFile, ShortFileIsNoConfigurationAndHandsTheBytesToTheEditor)
{
    CONFIG c = sample_config();
    std::vector<unsigned char> img = image_of(c);
    img.resize(4000);
    put("CONFIG.DAT", img);
    CONFIG cfg = marked();
    // A short read has two targets: cfg must keep its marks, while partial receives the 4000 bytes
    // that exist. Marking partial too makes the zero fill of the other 4096 - 4000 = 96 bytes
    // visible.
    CONFIG partial = marked();
    size_t len = 0;
    EXPECT_EQ(load_config("C:\\CONFIG.DAT", cfg, CONFIG_RULE_NODE, &partial, &len), REC_SHORT);
    EXPECT_EQ(len, 4000u);
    EXPECT_TRUE(still_marked(cfg));
    EXPECT_EQ(memcmp(&partial, img.data(), 4000), 0);
    const unsigned char* tail = reinterpret_cast<const unsigned char*>(&partial) + 4000;
    for (int i = 0; i < 96; ++i) EXPECT_EQ(tail[i], 0);
    EXPECT_EQ(slurp("CONFIG.DAT"), img);

    char text[200];
    EXPECT_STREQ(format_config_error(REC_SHORT, "C:\\CONFIG.DAT", len, text, sizeof text),
                 "C:\\CONFIG.DAT is only 4000 bytes; it must be 4096");
}

TEST_F(ConfigFile, StrictReadersRefuseAnyOtherSize)
{
    CONFIG c = sample_config();
    // 4095 and 4097 are the nearest wrong sizes on either side. resize cuts the image for the
    // smaller sizes and pads it with 0x33 for the larger ones.
    for (size_t size : {size_t(0), size_t(4000), size_t(4095), size_t(4097), size_t(8192)}) {
        std::vector<unsigned char> img = image_of(c);
        img.resize(size, 0x33);
        put("CONFIG.DAT", img);
        CONFIG cfg = marked();
        int r = load_config("C:\\CONFIG.DAT", cfg, CONFIG_RULE_STRICT);
        // Too short and too long get different codes because format_config_error words them
        // differently.
        EXPECT_EQ(r, size < 4096 ? REC_SHORT : REC_BAD_SIZE) << size;
        EXPECT_TRUE(still_marked(cfg)) << size;
        EXPECT_EQ(slurp("CONFIG.DAT"), img);
    }
    char text[200];
    // This message doesn't quote the length passed in, unlike the REC_SHORT text, which names it.
    EXPECT_STREQ(format_config_error(REC_BAD_SIZE, "C:\\CONFIG.DAT", 4097, text, sizeof text),
                 "C:\\CONFIG.DAT is larger than 4096 bytes; it must be exactly 4096");
}

TEST_F(ConfigFile, NodeAndPrefixReadersTakeTheFirst4096Bytes)
{
    CONFIG c = sample_config();
    std::vector<unsigned char> img = image_of(c);
    // Leaves 1904 bytes of 0x44 behind a good record; both rules must ignore them.
    img.resize(6000, 0x44);
    put("CONFIG.DAT", img);
    for (int rule : {CONFIG_RULE_NODE, CONFIG_RULE_PREFIX}) {
        CONFIG cfg = marked();
        ASSERT_EQ(load_config("C:\\CONFIG.DAT", cfg, rule), REC_OK);
        EXPECT_EQ(memcmp(&cfg, &c, sizeof c), 0);
    }
    // Even the prefix rule needs a full record, so 100 good bytes are refused and cfg stays as it
    // was.
    img.resize(100);
    put("CONFIG.DAT", img);
    CONFIG cfg = marked();
    EXPECT_EQ(load_config("C:\\CONFIG.DAT", cfg, CONFIG_RULE_PREFIX), REC_SHORT);
    EXPECT_TRUE(still_marked(cfg));
}

TEST_F(ConfigFile, MissingFile)
{
    CONFIG cfg = marked();
    EXPECT_EQ(load_config("C:\\CONFIG.DAT", cfg, CONFIG_RULE_NODE), REC_NOT_FOUND);
    EXPECT_TRUE(still_marked(cfg));
    char text[200];
    // The length of 0 plays no part in this text.
    EXPECT_STREQ(format_config_error(REC_NOT_FOUND, "C:\\CONFIG.DAT", 0, text, sizeof text),
                 "C:\\CONFIG.DAT: file not found");
}
