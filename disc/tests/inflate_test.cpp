#include <gtest/gtest.h>

#include <random>

#include "disc/src/lib/inflate.h"
#include "disc/tests/support/deflate_writer.h"

using namespace archive_testing;

namespace {

constexpr std::size_t kNoLimit = std::size_t(1) << 30;

// The result of one decode: the message (empty on success) and the output.
struct Decoded {
  std::string error;
  Bytes output;
};

Decoded decode(const Bytes& stream, std::size_t limit = kNoLimit, Bytes output = {}, std::size_t window = 0) {
  auto error = disc::inflate_append(stream, limit, output, window);
  return {error.value_or(""), std::move(output)};
}

// Data of several shapes: noise, runs, text, a small alphabet, and copies
// from further back than deflate's window.
Bytes sample_data(std::mt19937& rng, int shape, std::size_t size) {
  Bytes data;
  data.reserve(size);
  std::uniform_int_distribution<int> byte(0, 255);
  switch (shape) {
    case 0:
      while (data.size() < size) data.push_back(static_cast<std::uint8_t>(byte(rng)));
      break;
    case 1:
      while (data.size() < size) data.insert(data.end(), 1 + rng() % 400, static_cast<std::uint8_t>(byte(rng)));
      break;
    case 2: {
      static const char* kWords[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\n"};
      while (data.size() < size) {
        const std::string word = kWords[rng() % 8];
        data.insert(data.end(), word.begin(), word.end());
      }
      break;
    }
    case 3:
      while (data.size() < size) data.push_back(static_cast<std::uint8_t>('a' + rng() % 3));
      break;
    default: {
      Bytes block;
      while (block.size() < 3000) block.push_back(static_cast<std::uint8_t>(byte(rng)));
      while (data.size() < size) {
        data.insert(data.end(), block.begin(), block.end());
        for (int i = 0; i < 40000 && data.size() < size; ++i) data.push_back(static_cast<std::uint8_t>(byte(rng)));
      }
    }
  }
  data.resize(size);
  return data;
}

}  // namespace

// Every level and strategy of zlib's deflate, over data of every shape and
// with every window size: our decoder and zlib's agree on the bytes, and
// the limit is exact.
TEST(Inflate, AgreesWithZlibOnEveryLevelAndStrategy) {
  std::mt19937 rng(7);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  int streams = 0;
  for (int level = 0; level <= 9; ++level)
    for (const int strategy : strategies)
      for (int shape = 0; shape < 5; ++shape) {
        const std::size_t size = shape == 4 ? 90000 : rng() % 20000;
        const Bytes data = sample_data(rng, shape, size);
        const int window_bits = 9 + static_cast<int>(rng() % 7);
        const int mem_level = 1 + static_cast<int>(rng() % 9);
        const Bytes stream = zlib_deflate(data, level, strategy, window_bits, mem_level);
        SCOPED_TRACE("level " + std::to_string(level) + ", strategy " + std::to_string(strategy) + ", shape " +
                     std::to_string(shape) + ", window bits " + std::to_string(window_bits));
        const auto reference = zlib_inflate(stream, data.size());
        ASSERT_TRUE(reference.has_value());
        ASSERT_EQ(*reference, data);

        const Decoded exact = decode(stream, data.size());
        ASSERT_EQ(exact.error, "");
        ASSERT_EQ(exact.output, data);
        if (!data.empty()) {
          EXPECT_EQ(decode(stream, data.size() - 1).error, "deflate data is longer than it says");
        }
        ++streams;
      }
  EXPECT_EQ(streams, 250);
}

// Damaged streams: whenever zlib decodes one, we decode the same bytes;
// a stream cut anywhere before its end always fails.
TEST(Inflate, DamagedStreamsDecodeAsZlibDecodesThem) {
  std::mt19937 rng(11);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  int zlib_accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    const Bytes data = sample_data(rng, round % 4, 1 + rng() % 3000);
    Bytes stream = zlib_deflate(data, static_cast<int>(rng() % 10), strategies[rng() % 5]);
    const std::size_t flips = 1 + rng() % 3;
    for (std::size_t i = 0; i < flips; ++i) stream[rng() % stream.size()] ^= static_cast<std::uint8_t>(1 << (rng() % 8));
    const auto reference = zlib_inflate(stream, 1 << 20);
    const Decoded ours = decode(stream, 1 << 20);
    if (reference) {
      ++zlib_accepted;
      ASSERT_EQ(ours.error, "") << "round " << round;
      ASSERT_EQ(ours.output, *reference) << "round " << round;
    }
  }
  EXPECT_GT(zlib_accepted, 10);

  for (int round = 0; round < 200; ++round) {
    const Bytes data = sample_data(rng, round % 4, 1 + rng() % 3000);
    const Bytes stream = zlib_deflate(data, static_cast<int>(rng() % 10), strategies[rng() % 5]);
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(rng() % stream.size()));
    const std::string error = decode(cut).error;
    EXPECT_TRUE(error == "deflate data ends early" || error == "stored block ends early")
        << "round " << round << ": " << error;
  }
}

namespace {

// A dynamic block whose literal/length code holds every literal and the
// given extra symbols, and whose distance code has `distance_count` codes.
struct DynamicFixture {
  BitWriter w;
  DynamicCodes codes;
};

DynamicFixture dynamic_with(int literal_count, int distance_count) {
  DynamicFixture f;
  std::vector<std::uint8_t> literals(static_cast<std::size_t>(literal_count), 9);
  std::vector<std::uint8_t> distances(static_cast<std::size_t>(distance_count), 5);
  f.codes = dynamic_block(f.w, true, literals, distances);
  return f;
}

Bytes fixed_stream(const std::vector<int>& literal_symbols) {
  BitWriter w;
  block_header(w, true, 1);
  for (int s : literal_symbols) put(w, fixed_literal(s));
  return w.finish();
}

// A fixed block: one literal, then a back-reference of `length` (a length
// symbol's base) at `distance_symbol` with its extra bits.
Bytes fixed_match(int literal, int length_symbol, int distance_symbol, std::uint32_t distance_extra,
                  int extra_bits) {
  BitWriter w;
  block_header(w, true, 1);
  if (literal >= 0) put(w, fixed_literal(literal));
  put(w, fixed_literal(length_symbol));
  put(w, fixed_distance(distance_symbol));
  w.bits(distance_extra, extra_bits);
  put(w, fixed_literal(256));
  return w.finish();
}

}  // namespace

// Every message of the decoder, each from the smallest stream that shows it.
TEST(Inflate, EachFaultHasItsMessage) {
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t limit;
    const char* message;
  };
  std::vector<Case> cases;

  {  // four code-length codes of one bit each
    BitWriter w;
    std::array<std::uint8_t, 19> lengths{};
    lengths[0] = lengths[8] = lengths[16] = lengths[17] = 1;
    dynamic_header(w, true, 257, 1, lengths);
    cases.push_back({"over-subscribed code-length code", w.finish(), kNoLimit, "bad deflate code table"});
  }
  {  // literal lengths 1, 1, 1 over-subscribe the literal code
    BitWriter w;
    std::vector<std::uint8_t> literals(257, 0);
    literals[0] = literals[1] = literals[256] = 1;
    dynamic_block(w, true, literals, std::vector<std::uint8_t>{1});
    cases.push_back({"over-subscribed literal code", w.finish(), kNoLimit, "bad deflate code table"});
  }
  {  // every literal/length length zero: the first symbol matches no code
    BitWriter w;
    dynamic_block(w, true, std::vector<std::uint8_t>(257, 0), std::vector<std::uint8_t>{0});
    w.bits(0, 16);
    cases.push_back({"a code table without codes", w.finish(), kNoLimit, "bad deflate code"});
  }
  {  // an incomplete code: only symbol 256 has a code ("0"); "1" matches nothing
    BitWriter w;
    std::vector<std::uint8_t> literals(257, 0);
    literals[256] = 1;
    dynamic_block(w, true, literals, std::vector<std::uint8_t>{0});
    w.bits(0xFFFF, 16);
    cases.push_back({"bits outside an incomplete code", w.finish(), kNoLimit, "bad deflate code"});
  }
  cases.push_back({"no input at all", {}, kNoLimit, "deflate data ends early"});
  {
    Bytes cut = fixed_stream({'a', 'b', 'c', 256});
    cut.pop_back();
    cases.push_back({"a fixed block cut short", cut, kNoLimit, "deflate data ends early"});
  }
  {
    BitWriter w;
    block_header(w, true, 2);
    w.bits(0, 5);
    cases.push_back({"a dynamic header cut short", w.finish(), kNoLimit, "deflate data ends early"});
  }
  {
    BitWriter w;
    block_header(w, true, 0);
    w.byte(5);
    w.byte(0);
    w.byte(0xFA);
    cases.push_back({"a stored header of three bytes", w.finish(), kNoLimit, "stored block ends early"});
  }
  {
    BitWriter w;
    stored_block(w, true, bytes_of("hello"));
    Bytes cut = w.finish();
    cut.pop_back();
    cases.push_back({"stored data cut short", cut, kNoLimit, "stored block ends early"});
  }
  {
    BitWriter w;
    block_header(w, true, 0);
    w.u16(5);
    w.u16(0xFFFB);  // the complement of 4
    for (int i = 0; i < 5; ++i) w.byte('x');
    cases.push_back({"LEN and NLEN not complements", w.finish(), kNoLimit, "bad stored block"});
  }
  {
    BitWriter w;
    stored_block(w, true, bytes_of("hello"));
    cases.push_back({"a stored block past the limit", w.finish(), 4, "deflate data is longer than it says"});
  }
  cases.push_back(
      {"a literal past the limit", fixed_stream({'a', 'b', 'c', 256}), 2, "deflate data is longer than it says"});
  cases.push_back({"a copy past the limit", fixed_match('a', 258, 0, 0, 0), 4, "deflate data is longer than it says"});
  {  // 138 + 138 zero lengths where 258 are wanted
    BitWriter w;
    std::array<std::uint8_t, 19> lengths{};
    lengths[18] = 1;
    lengths[1] = 1;
    const auto codes = dynamic_header(w, true, 257, 1, lengths);
    put(w, codes[18]);
    w.bits(127, 7);
    put(w, codes[18]);
    w.bits(127, 7);
    cases.push_back({"zero runs past HLIT + HDIST", w.finish(), kNoLimit, "too many code lengths"});
  }
  {  // 255 lengths, then a repeat of 6 where 3 are left
    BitWriter w;
    std::array<std::uint8_t, 19> lengths{};
    lengths[8] = lengths[16] = 1;
    const auto codes = dynamic_header(w, true, 257, 1, lengths);
    for (int i = 0; i < 255; ++i) put(w, codes[8]);
    put(w, codes[16]);
    w.bits(3, 2);
    cases.push_back({"a repeat past HLIT + HDIST", w.finish(), kNoLimit, "too many code lengths"});
  }
  {
    BitWriter w;
    std::array<std::uint8_t, 19> lengths{};
    lengths[8] = lengths[16] = 1;
    const auto codes = dynamic_header(w, true, 257, 1, lengths);
    put(w, codes[16]);
    w.bits(0, 2);
    cases.push_back({"symbol 16 as the first length", w.finish(), kNoLimit, "repeat with nothing before"});
  }
  {
    BitWriter w;
    block_header(w, true, 3);
    w.bits(0, 8);
    cases.push_back({"block type 3", w.finish(), kNoLimit, "bad deflate block"});
  }
  cases.push_back({"length symbol 286", fixed_stream({'a', 286}), kNoLimit, "bad length"});
  cases.push_back({"length symbol 287", fixed_stream({'a', 287}), kNoLimit, "bad length"});
  for (const int symbol : {30, 31}) {
    DynamicFixture f = dynamic_with(286, 32);
    put(f.w, f.codes.literals['a']);
    put(f.w, f.codes.literals[257]);
    put(f.w, f.codes.distances[static_cast<std::size_t>(symbol)]);
    f.w.bits(0, 16);
    cases.push_back({symbol == 30 ? "distance symbol 30" : "distance symbol 31", f.w.finish(), kNoLimit,
                     "bad distance"});
  }
  cases.push_back({"distance 1 in a fresh stream", fixed_match(-1, 257, 0, 0, 0), kNoLimit, "deflate distance too far"});
  cases.push_back({"distance 2 after one byte", fixed_match('a', 257, 1, 0, 0), kNoLimit, "deflate distance too far"});

  for (const Case& c : cases) EXPECT_EQ(decode(c.stream, c.limit).error, c.message) << c.what;
}

TEST(Inflate, BackReferencesReachTheWindowAndNoFurther) {
  const Bytes before = bytes_of("0123456789");
  struct Case {
    std::size_t window;
    int distance_symbol;  // distances 1..4 are symbols 0..3; 5-6 is 4, 7-8 is 5, 9-12 is 6
    std::uint32_t extra;
    int extra_bits;
    bool reaches;
  };
  const Case cases[] = {
      {32768, 6, 1, 2, true},   // 10: the first byte before the call
      {32768, 6, 2, 2, false},  // 11: before anything written
      {0, 0, 0, 0, false},      // window 0 sees nothing of the earlier bytes
      {5, 4, 0, 1, true},       // 5 with a window of 5
      {5, 4, 1, 1, false},      // 6 with a window of 5
      {100000, 6, 1, 2, true},  // a window past 32,768 is capped, not refused
  };
  for (const Case& c : cases) {
    const Decoded d = decode(fixed_match(-1, 257, c.distance_symbol, c.extra, c.extra_bits), kNoLimit, before, c.window);
    if (c.reaches) {
      EXPECT_EQ(d.error, "") << "window " << c.window;
      // distance d from 10 bytes: three bytes starting at index 10 - d
      const std::size_t distance = c.distance_symbol == 6 ? 9 + c.extra : 5 + c.extra;
      const Bytes copied(before.end() - static_cast<std::ptrdiff_t>(distance),
                         before.end() - static_cast<std::ptrdiff_t>(distance) + 3);
      Bytes expected = before;
      expected.insert(expected.end(), copied.begin(), copied.end());
      EXPECT_EQ(d.output, expected) << "window " << c.window;
    } else {
      EXPECT_EQ(d.error, "deflate distance too far") << "window " << c.window << " symbol " << c.distance_symbol;
    }
  }
}

TEST(Inflate, StreamShapes) {
  {  // an empty stored block, then a fixed block of only the end symbol
    BitWriter w;
    stored_block(w, false, {});
    block_header(w, true, 1);
    put(w, fixed_literal(256));
    const Decoded d = decode(w.finish());
    EXPECT_EQ(d.error, "");
    EXPECT_TRUE(d.output.empty());
  }
  {  // trailing bytes after the final block are left alone
    Bytes stream = fixed_stream({'o', 'k', 256});
    for (int i = 0; i < 5; ++i) stream.push_back(0xFF);
    const Decoded d = decode(stream);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.output, bytes_of("ok"));
  }
  {  // an overlapping copy repeats its pattern: "ab" + 7 at distance 2
    BitWriter w;
    block_header(w, true, 1);
    put(w, fixed_literal('a'));
    put(w, fixed_literal('b'));
    put(w, fixed_literal(261));  // length 7
    put(w, fixed_distance(1));   // distance 2
    put(w, fixed_literal(256));
    EXPECT_EQ(decode(w.finish()).output, bytes_of("ababababa"));
  }
  {  // blocks of all three kinds in one stream, the limit counting only new bytes
    BitWriter w;
    stored_block(w, false, bytes_of("stored "));
    block_header(w, false, 1);
    for (char c : std::string("fixed ")) put(w, fixed_literal(c));
    put(w, fixed_literal(256));
    std::vector<std::uint8_t> literals(257, 0);
    for (char c : std::string("dynamic")) literals[static_cast<std::uint8_t>(c)] = 3;
    literals[256] = 3;
    const DynamicCodes codes = dynamic_block(w, true, literals, std::vector<std::uint8_t>{1});
    for (char c : std::string("dynamic")) put(w, codes.literals[static_cast<std::uint8_t>(c)]);
    put(w, codes.literals[256]);
    const Decoded d = decode(w.finish(), 20, bytes_of("already here "), 0);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.output, bytes_of("already here stored fixed dynamic"));
  }
  {  // on a fault, what was decoded before it stays in the output
    const Decoded d = decode(fixed_stream({'a', 'b', 286}));
    EXPECT_EQ(d.error, "bad length");
    EXPECT_EQ(d.output, bytes_of("ab"));
  }
}
