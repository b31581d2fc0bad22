#include "host/script/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "png_reading.h"
#include "support/child_process.h"

namespace host {
namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The chunks of a PNG file, each CRC checked against zlib's.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& file) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(file, at);
    Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
            {file.begin() + at + 8, file.begin() + at + 8 + length}};
    const uLong crc = crc32(0, file.data() + at + 4, 4 + length);
    EXPECT_EQ(be32(file, at + 8 + length), crc) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& z, std::size_t expected) {
  std::vector<std::uint8_t> out(expected + 16);
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &length, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(length);
  return out;
}

TEST(PngWriter, MakesAFileZlibReadsBackRowByRow) {
  // 200 x 120 pixels: the image data needs two stored blocks.
  const std::uint32_t w = 200, h = 120;
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  const std::vector<Chunk> chunks = chunks_of(png_file_bytes(w, h, rgb));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 0, 200, 0, 0, 0, 120, 8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[1].data[0], 0x78);
  EXPECT_EQ(chunks[1].data[1], 0x01);
  EXPECT_EQ(chunks[1].data[2], 0x00) << "the first of two blocks is not the last";
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());

  const std::vector<std::uint8_t> raw = inflated(chunks[1].data, h * (1 + w * 3));
  ASSERT_EQ(raw.size(), h * (1 + w * 3));
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = raw.data() + y * (1 + w * 3);
    ASSERT_EQ(row[0], 0) << "no filter, row " << y;
    ASSERT_TRUE(std::equal(row + 1, row + 1 + w * 3, rgb.begin() + y * w * 3)) << "row " << y;
  }
}

TEST(PngWriter, ShortPixelDataMakesAShortLastRowAndKeepsTheGivenHeight) {
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // a row and a half of 2 pixels
  const std::vector<Chunk> chunks = chunks_of(png_file_bytes(2, 5, rgb));
  EXPECT_EQ(be32(chunks[0].data, 4), 5u);
  EXPECT_EQ(inflated(chunks[1].data, 11), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9}));

  // No pixels and no width: a valid empty stream, and no endless rows.
  EXPECT_EQ(inflated(chunks_of(png_file_bytes(0, 0, {}))[1].data, 0), std::vector<std::uint8_t>{});
  EXPECT_EQ(inflated(chunks_of(png_file_bytes(0, 1, rgb))[1].data, 10).size(), 10u);
}

TEST(PngWriter, WritesTheFileOrSaysWhyNot) {
  test_support::TempFolder folder("png-writer");
  const std::string path = (folder.path() / "shot.png").string();
  const std::vector<std::uint8_t> rgb = {10, 20, 30};
  write_png(path, 1, 1, rgb);
  std::ifstream in(folder.path() / "shot.png", std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, png_file_bytes(1, 1, rgb));

  const std::string missing = (folder.path() / "no such folder" / "shot.png").string();
  ::testing::internal::CaptureStdout();
  write_png(missing, 1, 1, rgb);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(said.starts_with("couldn't write " + missing + ": ")) << said;
  EXPECT_GT(said.size(), ("couldn't write " + missing + ": \n").size()) << "with the system's reason";
}

TEST(PngWriter, RefusesPicturesOfNoSizeOrTheWrongByteCount) {
  test_support::TempFolder folder("png-refused");
  const struct {
    std::uint32_t width, height;
    std::size_t bytes;
    std::string why;  // "" when written
  } cases[] = {
      {0, 1, 0, "a picture of 0 x 1 pixels has nothing to show"},
      {1, 0, 3, "a picture of 1 x 0 pixels has nothing to show"},
      {2, 2, 11, "a picture of 2 x 2 pixels takes 3 bytes a pixel, not 11 bytes"},
      {2, 2, 13, "a picture of 2 x 2 pixels takes 3 bytes a pixel, not 13 bytes"},
      {0x80000000u, 2, 6, "a picture of 2147483648 x 2 pixels takes 3 bytes a pixel, not 6 bytes"},
      {2, 2, 12, ""},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = folder.path() / "picture.png";
    std::filesystem::remove(file);
    ::testing::internal::CaptureStdout();
    write_png(file.string(), c.width, c.height, std::vector<std::uint8_t>(c.bytes, 7));
    const std::string said = ::testing::internal::GetCapturedStdout();
    if (c.why.empty()) {
      EXPECT_EQ(said, "");
      const std::optional<png_reading::Decoded> png = png_reading::decode_file(file);
      ASSERT_TRUE(png);
      EXPECT_EQ(png->rgb, std::vector<std::uint8_t>(12, 7));
    } else {
      EXPECT_EQ(said, "couldn't write " + file.string() + ": " + c.why + "\n");
      EXPECT_FALSE(std::filesystem::exists(file)) << c.why;
    }
  }
}

TEST(PngWriter, ARedPixelMakesTheStoredBlockAndChecksumOfTheFormat) {
  const std::vector<Chunk> chunks = chunks_of(png_file_bytes(1, 1, std::vector<std::uint8_t>{0xFF, 0, 0}));
  EXPECT_EQ(chunks[1].data, (std::vector<std::uint8_t>{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00,
                                                       0x00, 0x03, 0x01, 0x01, 0x00}));
  const std::optional<png_reading::Decoded> png = png_reading::decode(png_file_bytes(1, 1, std::vector<std::uint8_t>{0xFF, 0, 0}));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->rgb, (std::vector<std::uint8_t>{0xFF, 0, 0}));
}

}  // namespace
}  // namespace host
