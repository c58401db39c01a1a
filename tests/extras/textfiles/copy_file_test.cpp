/*
 * Copies one whole stream into another and checks the result and the bytes that arrive. Sources
 * are handed over standing at their end and destinations behind what they already hold, so the
 * copy has to rewind the first and carry on in the second. The destination stays open for the
 * caller, who reads and closes it.
 */
#include "extras/textfiles/text_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "session/fileops/file_copy.h"
#include "tests/support/host_files.h"

namespace {

FILE* file_with(const std::string& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    return f;  // left at its end: the copy must start from the beginning
}

std::string contents(FILE* f) { return stream_contents(f); }

TEST(CopyFileData, AppendsTheWholeSourceAtTheDestinationsPosition)
{
    FILE* dst = file_with("HEAD:");
    FILE* src = file_with("line one\r\nline two\r\n");
    EXPECT_EQ(copy_file_data(src, dst), 0);
    EXPECT_EQ(contents(dst), "HEAD:line one\r\nline two\r\n");
    fclose(dst);
}

TEST(CopyFileData, SourceOfThreeBytesOrFewerIsRefused)
{
    // Lengths 0 to 3 all fail and leave the X alone; "four" below, with 4 bytes, is the shortest
    // accepted.
    for (const char* small : {"", "a", "ab", "Hi\n"}) {
        FILE* dst = file_with("X");
        FILE* src = file_with(small);
        EXPECT_EQ(copy_file_data(src, dst), -1) << small;
        EXPECT_EQ(contents(dst), "X");
        fclose(dst);
    }
    FILE* dst = file_with("");
    EXPECT_EQ(copy_file_data(file_with("four"), dst), 0);
    EXPECT_EQ(contents(dst), "four");
    fclose(dst);
}

TEST(CopyFileData, LargeFileGoesOverInSeveralChunks)
{
    std::string big;
    // 7 and 256 share no factor, so every byte value turns up, NUL and line ends included.
    for (int i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 % 256);
    FILE* dst = tmpfile();
    EXPECT_EQ(copy_file_data(file_with(big), dst), 0);
    EXPECT_EQ(contents(dst), big);
    fclose(dst);
}

TEST(CopyFileData, FailedWriteIsReported)
{
    FILE* dst = fopen("/dev/full", "wb");
    ASSERT_NE(dst, nullptr);
    // Unbuffered, so that the write fails during the copy; a short text in a buffer might not fail
    // until fclose.
    setvbuf(dst, nullptr, _IONBF, 0);
    EXPECT_EQ(copy_file_data(file_with("some text to write"), dst), -1);
    fclose(dst);
}

TEST(CopyFileData, NullStreamsAreRefused)
{
    EXPECT_EQ(copy_file_data(nullptr, stdout), -1);
    EXPECT_EQ(copy_file_data(file_with("abcdef"), nullptr), -1);
}

}  // namespace
