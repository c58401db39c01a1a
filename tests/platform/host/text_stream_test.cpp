/*
 * Checks the FILE streams that host_open_stream lays over a plain descriptor. In text mode line
 * ends and Ctrl-Z are translated between the caller and the file, in binary mode bytes pass as
 * they are, and offsets count raw file bytes in both. The tests write or read through the stream
 * and compare with d.read, which shows the bytes on disk, so pending output has to be closed,
 * flushed or truncated out first.
 */
#include "platform/host/host_stream.h"

#include "tests/support/temp_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The descriptor is opened before the stream exists, so flags and mode must agree. A failed open
// gives a null stream.
FILE* open_stream(const TempDrive& d, const char* name, int flags, const char* mode, int text, size_t buffer = 0)
{
    int fd = open(d.host(name).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return host_open_stream(fd, mode, text, buffer);
}

std::string read_all(FILE* f)
{
    std::string out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(char(c));
    return out;
}

TEST(TextStream, WritesCrLfAndReadsItBack)
{
    TempDrive d;
    FILE* w = open_stream(d, "log.asc", O_WRONLY | O_CREAT | O_TRUNC, "w", 1);
    ASSERT_NE(w, nullptr);
    fprintf(w, "line one\nline two\n");
    fputc('x', w);
    fputc('\n', w);
    EXPECT_EQ(ftell(w), 23);  // raw bytes: three CRs added
    ASSERT_EQ(fclose(w), 0);
    EXPECT_EQ(d.read("log.asc"), "line one\r\nline two\r\nx\r\n");
    FILE* r = open_stream(d, "log.asc", O_RDONLY, "r", 1);
    ASSERT_NE(r, nullptr);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "line one\n");
    EXPECT_EQ(ftell(r), 10);  // past the CR LF on disk
    EXPECT_EQ(read_all(r), "line two\nx\n");
    fclose(r);
}

TEST(TextStream, StopsAtCtrlZAndKeepsLoneCr)
{
    TempDrive d;
    // The literal is split because the a of "after" is a hex digit and would be taken into the
    // \x1A escape.
    d.write("t.txt", std::string("a\rb\r\nc\x1A"
                                 "after"));
    FILE* r = open_stream(d, "t.txt", O_RDONLY, "r", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(read_all(r), "a\rb\nc");
    EXPECT_TRUE(feof(r));
    fclose(r);
}

TEST(TextStream, AppendIsNotHiddenBehindCtrlZ)
{
    TempDrive d;
    // The old end mark has to go before the new text is written, or a reader would stop at it and
    // miss the appended line.
    d.write("bulletin.txt", "old\r\n\x1A");
    FILE* a = open_stream(d, "bulletin.txt", O_WRONLY | O_APPEND, "a", 1);
    ASSERT_NE(a, nullptr);
    fputs("new\n", a);
    fclose(a);
    EXPECT_EQ(d.read("bulletin.txt"), "old\r\nnew\r\n");
    FILE* r = open_stream(d, "bulletin.txt", O_RDONLY, "r", 1);
    EXPECT_EQ(read_all(r), "old\nnew\n");
    fclose(r);
}

TEST(TextStream, CrLfSplitAcrossReadAheadIsStillJoined)
{
    TempDrive d;
    std::string raw;
    for (int i = 0; i < 500; i++) raw += "abcdefg\r\n";
    d.write("big.txt", raw);
    // Lines are 9 bytes, so with blocks of 64 the CR at offset 511 (9 * 56 + 7) ends the eighth
    // block and its LF begins the ninth.
    FILE* r = open_stream(d, "big.txt", O_RDONLY, "r", 1, 64);
    ASSERT_NE(r, nullptr);
    std::string text = read_all(r);
    fclose(r);
    std::string expect;
    for (int i = 0; i < 500; i++) expect += "abcdefg\n";
    EXPECT_EQ(text, expect);
}

TEST(TextStream, SeekUsesRawOffsets)
{
    TempDrive d;
    d.write("s.txt", "ab\r\ncd\r\nef\r\n");
    FILE* f = open_stream(d, "s.txt", O_RDWR, "r+", 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 4, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), 'c');
    EXPECT_EQ(ftell(f), 5);
    EXPECT_EQ(fgetc(f), 'd');
    EXPECT_EQ(fgetc(f), '\n');
    // The LF returned stands for two bytes on disk, at 6 and 7, so the position goes from 6 to 8.
    EXPECT_EQ(ftell(f), 8);
    // C requires a seek between reading and writing on an update stream.
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    fputs("g\n", f);
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(d.read("s.txt"), "ab\r\ncd\r\nef\r\ng\r\n");
}

TEST(BinaryStream, PassesBytesUnchanged)
{
    TempDrive d;
    FILE* w = open_stream(d, "b.dat", O_RDWR | O_CREAT, "w+", 0, 32512);
    ASSERT_NE(w, nullptr);
    const char bytes[] = "a\r\nb\x1A"
                         "c\n";
    fwrite(bytes, 1, sizeof bytes - 1, w);
    EXPECT_EQ(ftell(w), long(sizeof bytes - 1));
    rewind(w);
    EXPECT_EQ(read_all(w), std::string(bytes, sizeof bytes - 1));
    ASSERT_EQ(fflush(w), 0);
    EXPECT_EQ(d.read("b.dat"), std::string(bytes, sizeof bytes - 1));
    ASSERT_EQ(fclose(w), 0);
}

TEST(BinaryStream, DescriptorAndTruncateReachTheFile)
{
    TempDrive d;
    d.write("t.dat", "0123456789");
    FILE* f = open_stream(d, "t.dat", O_RDWR, "r+", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(host_stream_fd(f), 0);
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    fputs("AB", f);
    // The pending AB must not be written after the cut, where it would lengthen the file again.
    ASSERT_EQ(host_stream_truncate(f, 4), 0);
    EXPECT_EQ(d.read("t.dat"), "0123");
    ASSERT_EQ(host_stream_truncate(f, 6), 0);
    EXPECT_EQ(d.read("t.dat"), std::string("0123\0\0", 6));
    fclose(f);
    // A stream that host_open_stream did not make gives its ordinary descriptor.
    EXPECT_EQ(host_stream_fd(stdout), 1);
}

}  // namespace
