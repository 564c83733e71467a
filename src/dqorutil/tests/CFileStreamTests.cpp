#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dqorutil/CFileStream.h"
#include "dqorutil/StreamFilter.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace {

// Counts the calls that reach the platform stream.
class CountingStream : public CFileStream {
public:
    using CFileStream::CFileStream;
    uint32_t Read(void* buffer, uint32_t count, uint32_t size) override {
        ++reads;
        lastReadBytes = count * size;
        return CFileStream::Read(buffer, count, size);
    }
    int Seek(int64_t offset, int origin) override {
        ++seeks;
        return CFileStream::Seek(offset, origin);
    }
    int reads = 0;
    int seeks = 0;
    uint32_t lastReadBytes = 0;
};

class FileStream : public ::testing::Test {
protected:
    void SetUp() override { platform::fs::SetDeviceRoot(m_dir.Path()); }
    void TearDown() override { platform::fs::SetDeviceRoot(""); }
    testsupport::TempDir m_dir;
};

std::vector<std::string> ReadLines(CFileStream& s, uint32_t length) {
    std::vector<std::string> lines;
    std::vector<char> buffer(length);
    while (char* line = s.ReadLine(buffer.data(), length))
        lines.push_back(line);
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST_F(FileStream, OpenChecksModeKindAndPath) {
    m_dir.Write("dir/file.txt", "x");
    struct Case {
        const char16_t* path;
        int mode, kind, result;
    } cases[] = {
        {u"\\dir\\file.txt", kOpenRead, kKindBinary, 0},
        {u"\\dir\\missing", kOpenRead, kKindBinary, -1},
        {u"\\dir", kOpenRead, kKindText, -1},
        {u"\\dir\\file.txt", 5, kKindBinary, -1},
        {u"\\dir\\file.txt", kOpenRead, 3, -1},
        {u"\\dir\\missing", kOpenUpdate, kKindBinary, -1},
        {u"\\dir\\new", kOpenAppend, kKindText, 0},
        {u"\\nodir\\new", kOpenWrite, kKindBinary, -1},
    };
    for (const Case& c : cases) {
        CFileStream s(c.path, c.mode, c.kind, 0, nullptr);
        EXPECT_EQ(s.Open(), c.result) << c.mode << " " << c.kind;
        EXPECT_EQ(s.IsOpen(), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(s.Open(), 0); // already open
        }
    }
    CFileStream closed(u"\\dir\\file.txt", kOpenRead, kKindBinary, 0, nullptr);
    char b[4];
    EXPECT_EQ(closed.Read(b, 1, 4), 0u);
    EXPECT_EQ(closed.Seek(0, kSeekStart), -1);
    EXPECT_EQ(closed.Tell(), -1);
    EXPECT_EQ(closed.GetSize(), -1);
    EXPECT_EQ(closed.Close(), -1);
    EXPECT_EQ(closed.ReadLine(b, 4), nullptr);
}

TEST_F(FileStream, ModesTruncateAppendAndUpdate) {
    m_dir.Write("f", "0123456789");
    {
        CFileStream s(u"f", kOpenUpdate, kKindBinary, 0, nullptr);
        ASSERT_EQ(s.Open(), 0);
        EXPECT_EQ(s.Seek(2, kSeekStart), 0);
        EXPECT_EQ(s.Write("ab", 1, 2), 1u); // whole items
        EXPECT_EQ(s.GetSize(), 10);
        EXPECT_EQ(s.Tell(), 4);
        EXPECT_EQ(s.Seek(1, 7), -1);
    }
    EXPECT_EQ(m_dir.Read("f"), "01ab456789");
    {
        CFileStream s(u"f", kOpenAppend, kKindBinary, 0, nullptr);
        ASSERT_EQ(s.Open(), 0);
        s.Write("++", 2, 1);
        s.Seek(0, kSeekStart);
        char first[2];
        EXPECT_EQ(s.Read(first, 2, 1), 2u);
        EXPECT_EQ(std::string(first, 2), "01");
    }
    EXPECT_EQ(m_dir.Read("f"), "01ab456789++");
    {
        CFileStream s(u"f", kOpenWrite, kKindText, 0, nullptr);
        ASSERT_EQ(s.Open(), 0);
        EXPECT_EQ(s.Flush(), 0);
        EXPECT_EQ(s.Close(), 0);
        EXPECT_FALSE(s.IsOpen());
    }
    EXPECT_EQ(m_dir.Read("f"), "");
}

TEST_F(FileStream, ReadLineTable) {
    struct Case {
        std::string text;
        uint32_t chunk, length;
        Lines want;
    } cases[] = {
        {"one\r\ntwo", 4096, 64, {"one", "two"}}, // CRLF without a final LF
        {"a\n\nb\n", 4096, 64, {"a", "", "b"}},   // an empty line
        {"ab\xff"
         "cd",
         4096,
         64,
         {"ab", "cd"}}, // 0xFF ends a line
        {"a\xff"
         "b\nc",
         4096,
         64,
         {"a\xff"
          "b",
          "c"}},                                          // ... unless a line feed follows
        {"abcdefgh\nxy\n", 4096, 4, {"abc", "xy"}},       // longer than the buffer: rest skipped
        {"abcdefghij\nk", 4, 64, {"abcdefghij", "k"}},    // longer than the chunk
        {"abcdefghij\nk", 4, 6, {"abcde", "fghij", "k"}}, // longer than both: split
        {"abc\r\nd", 4, 64, {"abc", "d"}},                // CR and LF in different chunks
        {"x\ny", 2, 64, {"x", "y"}},
        {"", 4096, 64, {}},
    };
    for (const Case& c : cases) {
        m_dir.Write("lines.txt", c.text);
        uint32_t sizes[2] = {c.chunk, 0};
        CFileStream s(u"lines.txt", kOpenRead, kKindText, 0, sizes);
        ASSERT_EQ(s.Open(), 0);
        EXPECT_EQ(ReadLines(s, c.length), c.want) << c.text;
    }
}

TEST_F(FileStream, ReadLineWideStripsCarriageReturnAndStopsAtFFFF) {
    std::u16string text = u"zw\u00f6lf\r\nx\uffffy";
    m_dir.Write("w.txt", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    CFileStream s(u"w.txt", kOpenRead, kKindBinary, 0, nullptr);
    ASSERT_EQ(s.Open(), 0);
    char16_t line[16];
    ASSERT_NE(s.ReadLineW(line, 16), nullptr);
    EXPECT_EQ(std::u16string(line), u"zw\u00f6lf");
    ASSERT_NE(s.ReadLineW(line, 16), nullptr);
    EXPECT_EQ(std::u16string(line), u"x");
    ASSERT_NE(s.ReadLineW(line, 16), nullptr);
    EXPECT_EQ(std::u16string(line), u"y");
    EXPECT_EQ(s.ReadLineW(line, 16), nullptr);
}

TEST_F(FileStream, BufferedWritesReachTheFileAtFlush) {
    CFileStream s(u"new.bin", kOpenWrite, kKindBinary, kBufferBoth, nullptr);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(CFileStream::WriteBuffered(&s, "0123456789", 10, 1), 10u);
    EXPECT_EQ(CFileStream::GetSizeBuffered(&s), 10);
    EXPECT_EQ(m_dir.Read("new.bin"), "");
    EXPECT_EQ(CFileStream::FlushBuffered(&s), 0);
    EXPECT_EQ(m_dir.Read("new.bin"), "0123456789");

    // Blocks fill, spill and are bypassed by large writes; the bytes stay in order.
    std::string big(5000, 'b'), small(4090, 's');
    EXPECT_EQ(CFileStream::WriteBuffered(&s, small.data(), 1, uint32_t(small.size())), small.size());
    EXPECT_EQ(CFileStream::WriteBuffered(&s, big.data(), 1, uint32_t(big.size())), big.size());
    EXPECT_EQ(CFileStream::WriteBuffered(&s, "end", 3, 1), 3u);
    EXPECT_EQ(CFileStream::TellBuffered(&s), int64_t(10 + small.size() + big.size() + 3));
    EXPECT_EQ(CFileStream::CloseBuffered(&s), 0);
    EXPECT_EQ(m_dir.Read("new.bin"), "0123456789" + small + big + "end");
}

TEST_F(FileStream, BufferedSeekInsideTheBlockStaysOffThePlatform) {
    std::string content;
    for (int i = 0; i < 10000; ++i)
        content += char('a' + i % 26);
    m_dir.Write("data.bin", content);
    CountingStream s(u"data.bin", kOpenRead, kKindBinary, kBufferBoth, nullptr);
    ASSERT_EQ(s.Open(), 0);
    char b[8] = {0};
    EXPECT_EQ(CFileStream::ReadBuffered(&s, b, 4, 1), 4u);
    EXPECT_EQ(std::string(b, 4), "abcd");
    int reads = s.reads, seeks = s.seeks;
    EXPECT_EQ(CFileStream::SeekBuffered(&s, 100, kSeekStart), 0);
    EXPECT_EQ(CFileStream::SeekBuffered(&s, -50, kSeekCurrent), 0);
    EXPECT_EQ(CFileStream::ReadBuffered(&s, b, 2, 1), 2u);
    EXPECT_EQ(std::string(b, 2), content.substr(50, 2));
    EXPECT_EQ(s.reads, reads);
    EXPECT_EQ(s.seeks, seeks);

    EXPECT_EQ(CFileStream::SeekBuffered(&s, -10, kSeekStart), -1);
    EXPECT_EQ(CFileStream::SeekBuffered(&s, -10, kSeekEnd), 0);
    EXPECT_EQ(CFileStream::ReadBuffered(&s, b, 8, 1), 8u);
    EXPECT_EQ(std::string(b, 8), content.substr(9990, 8));
    EXPECT_EQ(CFileStream::GetSizeBuffered(&s), 10000);

    // A read of two blocks goes straight to the stream.
    std::vector<char> two(8192);
    reads = s.reads;
    EXPECT_EQ(CFileStream::SeekBuffered(&s, 5000, kSeekStart), 0);
    EXPECT_EQ(CFileStream::ReadBuffered(&s, two.data(), 1, 8192), 0u); // only 5000 bytes remain
    EXPECT_EQ(s.reads, reads + 1);
    EXPECT_EQ(s.lastReadBytes, 8192u);
}

TEST_F(FileStream, ReadAfterWriteAndFlushAfterReadKeepThePosition) {
    m_dir.Write("u.bin", "0123456789");
    CFileStream s(u"u.bin", kOpenUpdate, kKindBinary, kBufferBoth, nullptr);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(CFileStream::WriteBuffered(&s, "abc", 3, 1), 3u);
    char b[4];
    EXPECT_EQ(CFileStream::ReadBuffered(&s, b, 4, 1), 4u);
    EXPECT_EQ(std::string(b, 4), "3456");
    EXPECT_EQ(CFileStream::FlushBuffered(&s), 0);
    EXPECT_EQ(CFileStream::ReadBuffered(&s, b, 2, 1), 2u);
    EXPECT_EQ(std::string(b, 2), "78");
    EXPECT_EQ(CFileStream::CloseBuffered(&s), 0);
    EXPECT_EQ(m_dir.Read("u.bin"), "abc3456789");
}

TEST_F(FileStream, UnwrittenBytesMakeTheCloseFail) {
    ASSERT_EQ(symlink("/dev/full", m_dir.File("full").c_str()), 0);
    CFileStream s(u"full", kOpenWrite, kKindBinary, kBufferBoth, nullptr);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(CFileStream::WriteBuffered(&s, "0123456789", 10, 1), 10u);
    EXPECT_NE(CFileStream::CloseBuffered(&s), 0);
    EXPECT_FALSE(s.IsOpen());

    CFileStream readOnly(u"full", kOpenRead, kKindBinary, kBufferBoth, nullptr);
    ASSERT_EQ(readOnly.Open(), 0);
    EXPECT_EQ(CFileStream::WriteBuffered(&readOnly, "x", 1, 1), 0u);
}
