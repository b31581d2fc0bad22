// Message buffers: bit packing, byte blocks, texts and the overflow rules.
#include <string>
#include <vector>

#include "message_fixture.h"

namespace engine {
namespace {

constexpr Address kTextOverflowNotAllowed = 0x4eaf20;
constexpr Address kTextReserveTooLarge = 0x4eaef8;
constexpr Address kTextOverflowed = 0x4eaee0;
constexpr Address kTextBadBitCount = 0x4eaf54;
constexpr Address kTextTooLongToWrite = 0x4eaf70;

using Messages = testing::MessageFixture;

TEST_F(Messages, InitClearAndReadingSetTheirFields) {
  const Ptr msg = scratch(28);
  for (u32 i = 0; i < 28; ++i) m.set_u8(msg + i, 0x77);
  invoke(bitbuf_init, msg, Ptr{0x1234}, 99);
  const i32 expected[7] = {0, 0, 0x1234, 99, 0, 0, 0};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(m.i32(msg + 4 * i), expected[i]) << "word " << i;

  const i32 dirty[7] = {1, 1, 0x1234, 99, 5, 3, 6};
  for (u32 i = 0; i < 7; ++i) m.set_i32(msg + 4 * i, dirty[i]);
  invoke(bitbuf_clear, msg);
  const i32 cleared[7] = {1, 0, 0x1234, 99, 0, 3, 0};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(m.i32(msg + 4 * i), cleared[i]) << "word " << i;

  for (u32 i = 0; i < 7; ++i) m.set_i32(msg + 4 * i, dirty[i]);
  invoke(bitbuf_begin_reading, msg);
  EXPECT_EQ(read_pos(msg), 0);
  EXPECT_EQ(bit_pos(msg), 0);
  EXPECT_EQ(size(msg), 5);

  for (const auto& [pos, bit, after] : {std::tuple{3, 5, 4}, std::tuple{3, 0, 3}}) {
    set(m, msg, MessageBuffer::read_pos, pos);
    set(m, msg, MessageBuffer::bit_pos, bit);
    invoke(bitbuf_end_bit_reading, msg);
    EXPECT_EQ(read_pos(msg), after);
    EXPECT_EQ(bit_pos(msg), 0);
  }
}

TEST_F(Messages, BitsArePackedLeastSignificantFirst) {
  const Ptr msg = buffer(16);
  invoke(bitbuf_put_bits, msg, 5, 3);
  invoke(bitbuf_put_bits, msg, 1, 1);
  EXPECT_EQ(byte(msg, 0), 0x0d);
  EXPECT_EQ(size(msg), 1);
  EXPECT_EQ(bit_pos(msg), 4);
  // Bits above the count are not written.
  invoke(bitbuf_put_bits, msg, 0x1ff, 6);
  EXPECT_EQ(byte(msg, 0), 0xfd);
  EXPECT_EQ(byte(msg, 1), 0x03) << "a new byte is cleared before its first bit";
  EXPECT_EQ(size(msg), 2);
  EXPECT_EQ(bit_pos(msg), 2);
}

TEST_F(Messages, FieldsRoundTripAtEveryWidth) {
  struct Field {
    i32 value, bits, read_back;
  };
  const Field fields[] = {
      {1, 1, 1},        {0x5a, 7, 0x5a},    {-2, -4, -2},          {14, 4, 14},          {-2, 4, 14},
      {300, 9, 300},    {-1, 32, -1},       {0x12345678, 32, 0x12345678}, {-4096, -13, -4096}, {4095, -13, 4095},
      {8191, 13, 8191}, {-1, -31, -1},      {0x40000000, -31, -0x40000000}, {65535, 16, 65535}, {0, 5, 0},
      {0x7fffffff, 31, 0x7fffffff},
  };
  const Ptr msg = buffer(256);
  for (const Field& f : fields) invoke(bitbuf_put_bits, msg, f.value, f.bits);
  rewind(msg);
  for (const Field& f : fields) EXPECT_EQ(invoke(bitbuf_get_bits, msg, f.bits), f.read_back) << f.value << "/" << f.bits;
  EXPECT_EQ(read_pos(msg), size(msg));
  EXPECT_EQ(bit_pos(msg), get(m, msg, MessageBuffer::bit_pos));

  // The signed example: -2 in 4 bits is 0xE, read back signed or not.
  const Ptr small = buffer(8);
  invoke(bitbuf_put_bits, small, -2, -4);
  EXPECT_EQ(byte(small, 0), 0x0e);
  rewind(small);
  EXPECT_EQ(invoke(bitbuf_get_bits, small, -4), -2);
  rewind(small);
  EXPECT_EQ(invoke(bitbuf_get_bits, small, 4), 14);
}

TEST_F(Messages, TypedWritersAndReadersRoundTrip) {
  const Ptr msg = buffer(64);
  invoke(bitbuf_put_bits, msg, 1, 3);  // the typed values continue the bit stream
  invoke(bitbuf_put_u8, msg, 0x1ab);
  invoke(bitbuf_put_i16, msg, -5);
  invoke(bitbuf_put_i16, msg, 40000);
  invoke(bitbuf_put_i32, msg, i32(0x89abcdef));
  invoke(bitbuf_put_float, msg, f32_bits(-2.75f));
  invoke(bitbuf_put_float, msg, 0x7fa00001u);  // a signalling NaN goes out as its bits
  EXPECT_EQ(bits_written(msg), 3 + 8 + 16 + 16 + 32 + 32 + 32);
  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 3), 1);
  EXPECT_EQ(invoke(bitbuf_get_u8, msg), 0xab);
  EXPECT_EQ(invoke(bitbuf_get_i16, msg), -5);
  EXPECT_EQ(invoke(bitbuf_get_i16, msg), -25536);
  EXPECT_EQ(u32(invoke(bitbuf_get_i32, msg)), 0x89abcdefu);
  EXPECT_EQ(invoke(bitbuf_get_float, msg), -2.75);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 32), 0x7fa00001);
}

TEST_F(Messages, TypedReadersCountWholeBytesAndConsumeNothingPastTheEnd) {
  struct Case {
    int reader;  // 0 u8, 1 i16, 2 i32, 3 float
    i32 read_pos, bit_pos;
    bool value;
  };
  // Four bytes of 0x81.
  const Case cases[] = {
      {0, 4, 0, false}, {0, 3, 3, true},  {0, 3, 0, true},  {1, 3, 0, false}, {1, 2, 5, true},
      {2, 1, 0, false}, {2, 0, 0, true},  {2, 1, 7, false}, {3, 1, 0, false}, {3, 0, 0, true},
  };
  for (const Case& c : cases) {
    const Ptr msg = reading("\x81\x81\x81\x81");
    set(m, msg, MessageBuffer::read_pos, c.read_pos);
    set(m, msg, MessageBuffer::bit_pos, c.bit_pos);
    double got = 0;
    switch (c.reader) {
      case 0: got = invoke(bitbuf_get_u8, msg); break;
      case 1: got = invoke(bitbuf_get_i16, msg); break;
      case 2: got = invoke(bitbuf_get_i32, msg); break;
      default: got = invoke(bitbuf_get_float, msg); break;
    }
    const std::string where = "reader " + std::to_string(c.reader) + " at " + std::to_string(c.read_pos);
    if (c.value) {
      EXPECT_NE(got, -1.0) << where;
      EXPECT_NE(read_pos(msg), c.read_pos) << where;
    } else {
      EXPECT_EQ(got, -1.0) << where;
      EXPECT_EQ(read_pos(msg), c.read_pos) << where << ": nothing consumed";
      EXPECT_EQ(bit_pos(msg), c.bit_pos) << where;
    }
  }
  // The float reader's value past the end is the image's constant.
  plant_f32(0x4d5700, 123.5f);
  EXPECT_EQ(invoke(bitbuf_get_float, reading("ab")), 123.5);
}

TEST_F(Messages, BitWritesNeedFourFreeBytes) {
  for (const i32 used : {6, 7, 8}) {
    const Ptr msg = buffer(10);
    invoke(bitbuf_reserve, msg, used);
    invoke(bitbuf_put_bits, msg, 1, 1);
    const bool fits = 10 - used >= 4;
    EXPECT_EQ(overflowed(msg), fits ? 0 : 1) << used;
    EXPECT_EQ(size(msg), fits ? used + 1 : used) << used;
    EXPECT_EQ(byte(msg, u32(used)), fits ? 0x01 : 0xee) << used;
  }
  EXPECT_EQ(core.errors, 0);
}

TEST_F(Messages, BitCountsOutsideTheRangeDropTheGame) {
  for (const i32 bits : {0, 33, -32, 1000, INT32_MIN}) {
    const Ptr msg = buffer(16);
    const testing::RaisedError e =
        expect_error(kErrorDrop, kTextBadBitCount, [&] { invoke(bitbuf_put_bits, msg, 1, bits); });
    EXPECT_EQ(i32(e.first_value), bits);
    EXPECT_EQ(size(msg), 0);
  }
}

TEST_F(Messages, ByteBlocksSkipThePartlyFilledByte) {
  const Ptr msg = buffer(16);
  invoke(bitbuf_put_bits, msg, 5, 3);
  const Ptr block = scratch(2);
  m.set_u8(block, 0xab);
  m.set_u8(block + 1, 0xcd);
  invoke(bitbuf_put_bytes, msg, block, 2);
  EXPECT_EQ(size(msg), 4);
  EXPECT_EQ(byte(msg, 1), 0xee) << "the skipped byte is not written";
  EXPECT_EQ(byte(msg, 2), 0xab);
  EXPECT_EQ(byte(msg, 3), 0xcd);
  invoke(bitbuf_put_bits, msg, 1, 1);
  EXPECT_EQ(byte(msg, 4), 0x01) << "bits after the block start a new byte";

  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 3), 5);
  const Ptr out = scratch(4);
  invoke(bitbuf_get_bytes, msg, out, 2);
  EXPECT_EQ(m.u8(out), 0xab);
  EXPECT_EQ(m.u8(out + 1), 0xcd);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 1), 1);

  // Past the end each byte reads as 0xFF.
  const Ptr tail = reading("\x10");
  invoke(bitbuf_get_bytes, tail, out, 3);
  EXPECT_EQ(m.u8(out), 0x10);
  EXPECT_EQ(m.u8(out + 1), 0xff);
  EXPECT_EQ(m.u8(out + 2), 0xff);
}

TEST_F(Messages, ReservationsThatDoNotFit) {
  // Without overflow allowed: fatal.
  const Ptr strict = buffer(8);
  expect_error(kErrorFatal, kTextOverflowNotAllowed, [&] { invoke(bitbuf_reserve, strict, 9); });

  // With overflow allowed, a request larger than the whole buffer is still fatal.
  const Ptr loose = buffer(8, true);
  const testing::RaisedError e = expect_error(kErrorFatal, kTextReserveTooLarge, [&] { invoke(bitbuf_reserve, loose, 9); });
  EXPECT_EQ(e.first_value, 9u);

  // Otherwise the buffer is emptied, marked, and the bytes go to its start.
  invoke(bitbuf_put_bits, loose, 3, 2);
  const Ptr first = invoke(bitbuf_reserve, loose, 5);
  EXPECT_EQ(first, data(loose) + 2);
  EXPECT_EQ(overflowed(loose), 0);
  const Ptr second = invoke(bitbuf_reserve, loose, 2);
  EXPECT_EQ(second, data(loose));
  EXPECT_EQ(size(loose), 2);
  EXPECT_EQ(overflowed(loose), 1);
  EXPECT_EQ(bit_pos(loose), 0);
  EXPECT_EQ(prints_of(kTextOverflowed).size(), 1u);
  invoke(bitbuf_clear, loose);
  EXPECT_EQ(overflowed(loose), 0);
}

TEST_F(Messages, TextsTravelOnByteBoundariesWithTheirZero) {
  const Ptr msg = buffer(4096);
  invoke(bitbuf_put_bits, msg, 1, 1);
  invoke(bitbuf_put_text, msg, text("100%"));
  EXPECT_EQ(size(msg), 2 + 5);
  invoke(bitbuf_put_text, msg, text("caf\xe9\x80\x7f"));
  invoke(bitbuf_put_text, msg, Ptr{0});
  invoke(bitbuf_put_text, msg, text(""));
  invoke(bitbuf_put_bits, msg, 2, 2);
  invoke(bitbuf_put_text, msg, text("line one\nline two"));
  EXPECT_EQ(core.errors, 0);

  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 1), 1);
  EXPECT_EQ(invoke(bitbuf_get_text, msg), kReadTextBuffer);
  EXPECT_EQ(text_at(kReadTextBuffer), "100.") << "readers replace '%'";
  invoke(bitbuf_get_text, msg);
  EXPECT_EQ(text_at(kReadTextBuffer), "caf..\x7f") << "writers replace bytes of 0x80 and above";
  invoke(bitbuf_get_text, msg);
  EXPECT_EQ(text_at(kReadTextBuffer), "");
  invoke(bitbuf_get_text, msg);
  EXPECT_EQ(text_at(kReadTextBuffer), "");
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 2), 2);
  EXPECT_EQ(invoke(bitbuf_get_text_line, msg), kReadLineBuffer);
  EXPECT_EQ(text_at(kReadLineBuffer), "line one");
  invoke(bitbuf_get_text_line, msg);
  EXPECT_EQ(text_at(kReadLineBuffer), "line two");
  EXPECT_EQ(read_pos(msg), size(msg));
  invoke(bitbuf_get_text, msg);
  EXPECT_EQ(text_at(kReadTextBuffer), "") << "the end of the data ends a text";
}

TEST_F(Messages, TextLengthLimits) {
  const Ptr msg = buffer(4096);
  invoke(bitbuf_put_text, msg, text(std::string(1023, 'a')));
  EXPECT_EQ(size(msg), 1024);
  EXPECT_TRUE(core.prints.empty());
  invoke(bitbuf_put_text, msg, text(std::string(1024, 'b')));
  EXPECT_EQ(size(msg), 1025) << "an over-long text goes out empty";
  EXPECT_EQ(byte(msg, 1024), 0);
  EXPECT_EQ(prints_of(kTextTooLongToWrite).size(), 1u);

  // A peer's over-long text is read 1,023 characters at a time.
  const Ptr peer = reading(std::string(1500, 'x') + std::string(500, 'y') + '\0');
  invoke(bitbuf_get_text, peer);
  EXPECT_EQ(text_at(kReadTextBuffer), std::string(1023, 'x'));
  invoke(bitbuf_get_text, peer);
  EXPECT_EQ(text_at(kReadTextBuffer), std::string(477, 'x') + std::string(500, 'y'));
  EXPECT_EQ(read_pos(peer), 2001);
}

TEST_F(Messages, DeltasCostOneBitWhenUnchanged) {
  const Ptr msg = buffer(32);
  invoke(bitbuf_put_delta, msg, 7, 7, 16);
  EXPECT_EQ(bits_written(msg), 1);
  invoke(bitbuf_put_delta, msg, 7, -100, 16);
  EXPECT_EQ(bits_written(msg), 1 + 17);
  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_delta, msg, 42, 16), 42);
  EXPECT_EQ(invoke(bitbuf_get_delta, msg, 42, 16), 65436) << "the reader's count decides the sign";
}

TEST_F(Messages, EveryEntryIsRegisteredAtItsAddress) {
  for (const Address a : {0x439310u, 0x439330u, 0x439340u, 0x439350u, 0x439370u, 0x4393f0u, 0x439420u, 0x439520u,
                          0x4395e0u, 0x439600u, 0x439620u, 0x439640u, 0x439660u, 0x439720u, 0x439750u, 0x439780u,
                          0x4397b0u, 0x4397e0u, 0x439840u, 0x4398a0u, 0x4398e0u, 0x439930u})
    EXPECT_NE(m.dispatch_map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine
