/*
 * Tests PreviewPainter in two ways. DibToRgb is checked turning 24-bit bottom-up BGR DIB bytes
 * into top-down RGB, and refusing headers that do not fit the buffer. PreviewBufferCallback is
 * checked writing one fixed log line when no preview window is set. The logging test sends the log
 * to a per-process temp file and sets the default log path back before reading that file.
 */
#include "LenscoreLog.h"
#include "PreviewPainter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Only the fields the painter is tested on are set; value-initialisation leaves compression and
// the other fields zero.
BitmapInfoHeader Header(int32_t width, int32_t height)
{
    BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    return header;
}

TEST(PreviewPainter, DibBecomesTopDownRgb)
{
    // Bottom-up BGR, 2 x 2: memory row 0 is the bottom of the picture.
    const std::vector<uint8_t> dib = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(PreviewPainter::DibToRgb(dib.data(), int32_t(dib.size()), Header(2, 2), rgb));
    // Memory row 1 (11..16) becomes the top output row and every pixel's three bytes are reversed,
    // e.g. 11,12,13 becomes 13,12,11.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{13, 12, 11, 16, 15, 14, 3, 2, 1, 6, 5, 4}));
}

TEST(PreviewPainter, HeadersThatDoNotFitAreRefused)
{
    const std::vector<uint8_t> dib(12, 0);
    std::vector<uint8_t> rgb;
    BitmapInfoHeader wrongDepth = Header(2, 2);
    wrongDepth.biBitCount = 32;
    // Each header is refused against the same 12 bytes: 2 x 3 needs more rows than given, zero
    // width, negative height and a 32-bit depth.
    for (const BitmapInfoHeader& header : {Header(2, 3), Header(0, 2), Header(2, -2), wrongDepth})
        EXPECT_FALSE(PreviewPainter::DibToRgb(dib.data(), int32_t(dib.size()), header, rgb));
}

TEST(PreviewPainter, WithoutAWindowTheFrameIsLogged)
{
    const auto log = std::filesystem::temp_directory_path() / ("painter-" + std::to_string(getpid()) + ".log");
    ASSERT_TRUE(SetLogFilePath(log.wstring().c_str()));
    PreviewPainter::SetPreviewWindow(nullptr);
    const std::vector<uint8_t> dib(12, 0);
    const BitmapInfoHeader header = Header(2, 2);
    PreviewPainter::PreviewBufferCallback(dib.data(), int32_t(dib.size()), &header, nullptr);
    SetLogFilePath(L"Lenscore.log");
    std::ifstream in(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    std::string text;  // UTF-16LE to ASCII
    // Starts after the first two-byte unit, which is not part of the expected text, and keeps the
    // low byte of each UTF-16LE unit, which holds the ASCII character.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i]);
    EXPECT_EQ(text, "PreviewBufferCallback(): g_hwndPreview == NULL\r\n");
}

}  // namespace
