// TGA files (true colour, grey and run-length true colour) into 32-bit
// texel buffers, bottom row first as the game's files are stored.
#include "engine/common/engine_routines.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/byte_order.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kBadTypeText = 0x4f724c;
constexpr Address kColourMappedText = 0x4f7228;
constexpr Address kBadDepthText = 0x4f71ec;
constexpr Address kBadGreyDepthFormat = 0x4f71bc;  // (depth, name)
constexpr u32 kHeaderBytes = 18;

// Files are outside input: one that ends before its pixels do is refused
// rather than read past its end.
const Literal kTruncatedFormat{"The image file %s ends before its pixel data does.\n"};

// No file makes a texel buffer beyond the guest's reach.
const Literal kTooLargeFormat{"The image file %s is too large to load.\n"};
constexpr u64 kLargestBuffer = 0x40000000;

// Reads the file's bytes in order, refusing to run past its end.
struct FileCursor {
  const Machine& m;
  Ptr at, end;
  bool take(u32 n) const { return end - at >= n; }
  u8 byte() { return m.u8(at++); }
};

}  // namespace

GUEST_CDECL(0x46f310, render_decode_tga, void, (Ptr name, Ptr texels_out, Ptr width_out, Ptr height_out, Ptr alpha_out)) {
  m.set_u32(texels_out, 0);
  const StackBuffer file_word(m, 4);
  m.set_u32(file_word, 0);
  const i32 length = i32(call_service(m, self, kLoadFile, name, file_word.address()));
  const Ptr file = m.u32(file_word);
  if (file == 0) return;
  const u32 file_bytes = length > 0 ? u32(length) : 0;

  const auto le16 = [&](u32 offset) {
    return u16(routines::call_dispatched(m, self, byteorder_le16, u16(m.u16(file + offset))));
  };
  const auto refuse_truncated = [&](Ptr texels) {
    // The texel buffer is not the caller's yet: both buffers go back first.
    m.set_u32(texels_out, 0);
    if (texels != 0) call_service(m, self, kFree, texels);
    call_service(m, self, kReleaseLoadedFile, file);
    renderer_error(m, self, kErrorDrop, kTruncatedFormat.address(), name);
  };
  if (file_bytes < kHeaderBytes) refuse_truncated(0);

  const u8 id_length = m.u8(file);
  const u8 colour_map_type = m.u8(file + 1);
  const u8 image_type = m.u8(file + 2);
  (void)le16(3), (void)le16(5), (void)le16(8), (void)le16(10);
  const u32 columns = le16(12), rows = le16(14);
  const u8 depth = m.u8(file + 16);

  if (image_type != 2 && image_type != 10 && image_type != 3) renderer_error(m, self, kErrorDrop, kBadTypeText);
  if (colour_map_type != 0) renderer_error(m, self, kErrorDrop, kColourMappedText);
  if (depth == 32) {
    m.set_u32(alpha_out, 1);
  } else if (depth != 24 && image_type != 3) {
    renderer_error(m, self, kErrorDrop, kBadDepthText);
  }

  // What the pixel data needs at the least, checked before the buffer is
  // asked for: every pixel of a plain file, and one packet per 128 texels of
  // a run-length one.
  const u64 texels = u64(columns) * rows;
  const u64 pixel_bytes = depth / 8;
  const u64 data_bytes = file_bytes - kHeaderBytes;
  if (image_type != 10 && pixel_bytes != 0 && id_length + texels * pixel_bytes > data_bytes) refuse_truncated(0);
  if (image_type == 10 && id_length + (texels + 127) / 128 * (1 + pixel_bytes) > data_bytes) refuse_truncated(0);

  if (texels * 4 > kLargestBuffer) {
    call_service(m, self, kReleaseLoadedFile, file);
    renderer_error(m, self, kErrorDrop, kTooLargeFormat.address(), name);
  }

  if (width_out != 0) m.set_u32(width_out, columns);
  if (height_out != 0) m.set_u32(height_out, rows);
  const Ptr buffer = call_service(m, self, kAllocTag3, u32(texels * 4));
  m.set_u32(texels_out, buffer);

  FileCursor in{m, file + kHeaderBytes + id_length, file + file_bytes};
  if (image_type == 2 || image_type == 3) {
    for (i32 row = i32(rows) - 1; row >= 0; --row) {
      u8* out = m.ptr(buffer + u32(row) * columns * 4);
      for (u32 column = 0; column < columns; ++column, out += 4) {
        switch (depth) {
          case 8: {
            const u8 grey = in.byte();
            out[0] = out[1] = out[2] = grey;
            out[3] = 255;
            break;
          }
          case 24:
            out[2] = in.byte(), out[1] = in.byte(), out[0] = in.byte();
            out[3] = 255;
            break;
          case 32:
            out[2] = in.byte(), out[1] = in.byte(), out[0] = in.byte(), out[3] = in.byte();
            break;
          default:
            renderer_error(m, self, kErrorDrop, kBadGreyDepthFormat, i32(depth), name);
        }
      }
    }
  } else if (rows != 0 && columns != 0) {
    u8 colour[4] = {0, 0, 0, 255};
    const auto read_pixel = [&] {
      if (!in.take(u32(pixel_bytes))) refuse_truncated(buffer);
      colour[2] = in.byte(), colour[1] = in.byte(), colour[0] = in.byte();
      colour[3] = depth == 32 ? in.byte() : 255;
    };
    u32 row = rows - 1, column = 0;
    u8* out = m.ptr(buffer + row * columns * 4);
    bool done = false;
    while (!done) {
      if (!in.take(1)) refuse_truncated(buffer);
      const u8 header = in.byte();
      const u32 count = (header & 0x7f) + 1u;
      const bool run = (header & 0x80) != 0;
      if (run) read_pixel();
      for (u32 k = 0; k < count && !done; ++k) {
        if (!run) read_pixel();
        out[0] = colour[0], out[1] = colour[1], out[2] = colour[2], out[3] = colour[3];
        out += 4;
        if (++column == columns) {
          column = 0;
          if (row == 0) {
            done = true;
          } else {
            --row;
            out = m.ptr(buffer + row * columns * 4);
          }
        }
      }
    }
  }
  call_service(m, self, kReleaseLoadedFile, file);
}

}  // namespace engine
