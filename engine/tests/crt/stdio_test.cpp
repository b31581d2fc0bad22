// Streams: text and binary modes, buffering, positions and failures.
#include "crt_fixture.h"
#include "shared/crt/stdio.h"

namespace engine {
namespace {

class Streams : public EngineCrt {
 protected:
  Ptr open(const char* name, const char* mode) { return invoke(crt_fopen, text(name), text(mode)); }
  u32 write(Ptr stream, const std::string& bytes) {
    const Ptr buffer = scratch(u32(bytes.size()) + 1);
    std::memcpy(m.ptr(buffer), bytes.data(), bytes.size());
    return crt::fwrite(m, kCrt, buffer, 1, u32(bytes.size()), stream);
  }
  std::string read(Ptr stream, u32 count) {
    const Ptr buffer = scratch(count + 1);
    const u32 n = crt::fread(m, kCrt, buffer, 1, count, stream);
    return std::string(reinterpret_cast<const char*>(m.ptr(buffer)), n);
  }
};

TEST_F(Streams, TextWrittenInTextModeReadsBackByteForByte) {
  // Every byte value but Ctrl-Z, which ends a text-mode file; line feeds,
  // carriage returns and both together included.
  std::string bytes = "a\nb\r\nc\rd\n\n\r\r\n";
  for (int c = 0; c < 256; ++c)
    if (c != 0x1a) bytes.push_back(char(c));
  const Ptr out = open("text.dat", "w");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(write(out, bytes), bytes.size());
  EXPECT_EQ(invoke(crt_fclose, out), 0);

  const std::string& stored = services.files["text.dat"];
  EXPECT_EQ(stored.substr(0, 18), "a\r\nb\r\r\nc\rd\r\n\r\n\r\r\r\n");

  const Ptr in = open("text.dat", "r");
  ASSERT_NE(in, 0u);
  EXPECT_EQ(read(in, 4000), bytes);
  EXPECT_NE(m.u32(in + 12) & crt::kStreamEnd, 0u);
  EXPECT_EQ(invoke(crt_fclose, in), 0);

  const Ptr raw = open("text.dat", "rb");
  EXPECT_EQ(read(raw, 4000), stored);
  invoke(crt_fclose, raw);
}

TEST_F(Streams, BinaryModeTranslatesNothing) {
  const Ptr out = open("bin.dat", "wb");
  write(out, "x\ny\r\n\x1az");
  invoke(crt_fclose, out);
  EXPECT_EQ(services.files["bin.dat"], "x\ny\r\n\x1az");
  const Ptr in = open("bin.dat", "rb");
  EXPECT_EQ(read(in, 100), "x\ny\r\n\x1az");
}

TEST_F(Streams, CtrlZEndsATextFileAndACarriageReturnAtTheEndStays) {
  services.files["z.txt"] = "ab\r\ncd\x1a" "ef";
  const Ptr in = open("z.txt", "rt");
  EXPECT_EQ(read(in, 100), "ab\ncd");
  EXPECT_EQ(crt::ftell(m, kCrt, in), 6) << "stopped before the Ctrl-Z";
  services.files["cr.txt"] = "end\r";
  EXPECT_EQ(read(open("cr.txt", "r"), 100), "end\r");
}

TEST_F(Streams, WritesWaitInTheBufferUnlessTheStreamIsUnbuffered) {
  const Ptr out = open("log.txt", "w");
  invoke(crt_fprintf, out, text("one\n"));
  EXPECT_EQ(services.files["log.txt"], "") << "still buffered";
  EXPECT_EQ(crt::fflush(m, kCrt, out), 0);
  EXPECT_EQ(services.files["log.txt"], "one\r\n");
  EXPECT_EQ(crt::setvbuf(m, kCrt, out, 0, crt::kNoBuffering, 0), 0);
  EXPECT_NE(m.u32(out + 12) & crt::kStreamUnbuffered, 0u);
  invoke(crt_fprintf, out, text("two\n"));
  EXPECT_EQ(services.files["log.txt"], "one\r\ntwo\r\n") << "straight to the file";
  EXPECT_EQ(crt::setvbuf(m, kCrt, out, 0, 7, 512), -1);
  EXPECT_EQ(crt::setvbuf(m, kCrt, out, 0, crt::kFullBuffering, 1), -1);

  // A full buffer goes out by itself.
  const Ptr big = open("big.txt", "wb");
  EXPECT_EQ(write(big, std::string(5000, 'x')), 5000u);
  EXPECT_EQ(services.files["big.txt"].size(), 4096u);
  invoke(crt_fclose, big);
  EXPECT_EQ(services.files["big.txt"].size(), 5000u);
}

TEST_F(Streams, PositionsCountTheBytesOfTheFile) {
  services.files["pos.txt"] = "l1\r\nl2\r\nl3";
  const Ptr in = open("pos.txt", "r");
  EXPECT_EQ(read(in, 3), "l1\n");
  EXPECT_EQ(crt::ftell(m, kCrt, in), 4);
  EXPECT_EQ(crt::fseek(m, kCrt, in, 2, 1), 0);
  EXPECT_EQ(read(in, 100), "\nl3");
  EXPECT_EQ(crt::fseek(m, kCrt, in, -2, 2), 0);
  EXPECT_EQ(read(in, 100), "l3");
  EXPECT_EQ(crt::fseek(m, kCrt, in, 0, 0), 0);
  EXPECT_EQ(m.u32(in + 12) & crt::kStreamEnd, 0u) << "a seek clears the end";
  EXPECT_EQ(read(in, 2), "l1");
  EXPECT_EQ(crt::fseek(m, kCrt, in, 0, 3), -1);
  EXPECT_EQ(crt::fseek(m, kCrt, in, -100, 0), -1);

  const Ptr out = open("w.txt", "w");
  invoke(crt_fprintf, out, text("ab\n"));
  EXPECT_EQ(crt::ftell(m, kCrt, out), 4) << "the line end counts two bytes";
}

TEST_F(Streams, UpdateAndAppendModes) {
  services.files["u.dat"] = "0123456789";
  const Ptr s = open("u.dat", "r+b");
  EXPECT_EQ(read(s, 3), "012");
  write(s, "ab");
  EXPECT_EQ(crt::fseek(m, kCrt, s, 0, 0), 0);
  EXPECT_EQ(read(s, 100), "012ab56789");
  invoke(crt_fclose, s);

  services.files["a.txt"] = "old";
  const Ptr a = open("a.txt", "a");
  invoke(crt_fprintf, a, text("+new\n"));
  invoke(crt_fclose, a);
  EXPECT_EQ(services.files["a.txt"], "old+new\r\n");

  // Reading a stream opened for writing only fails and marks it.
  const Ptr w = open("w.dat", "w");
  EXPECT_EQ(read(w, 4), "");
  EXPECT_NE(m.u32(w + 12) & crt::kStreamError, 0u);
}

TEST_F(Streams, OpeningAndClosing) {
  EXPECT_EQ(open("missing.txt", "r"), 0u);
  EXPECT_EQ(open("x.txt", "q"), 0u);
  EXPECT_EQ(open("x.txt", ""), 0u);
  EXPECT_EQ(services.files.count("x.txt"), 0u);
  services.files["t.txt"] = "old";
  const Ptr out = open("t.txt", "w");
  EXPECT_EQ(services.files["t.txt"], "") << "w empties the file";
  EXPECT_EQ(m.i32(out + 16), 3) << "the record holds its descriptor";
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_EQ(services.open_count(), 0u);
  EXPECT_EQ(invoke(crt_fclose, out), -1) << "closed already";
  EXPECT_EQ(open("t.txt", "r"), out) << "a closed record is used again";
  EXPECT_EQ(invoke(crt_fclose, Ptr{0x12345678}), -1);
  services.refuse_allocations = true;
  EXPECT_EQ(open("u.txt", "w"), 0u);
  EXPECT_EQ(services.open_count(), 1u) << "no descriptor left open for a refused record";
}

TEST_F(Streams, LargeBinaryReadsBypassTheBuffer) {
  std::string data(10000, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  services.files["pak.dat"] = data;
  const Ptr in = open("pak.dat", "rb");
  EXPECT_EQ(read(in, 10), data.substr(0, 10));
  EXPECT_EQ(read(in, 9000), data.substr(10, 9000));
  EXPECT_EQ(services.reads, 2) << "the buffered rest, then one read for the remainder";
  EXPECT_EQ(crt::ftell(m, kCrt, in), 9010);
  EXPECT_EQ(read(in, 5000), data.substr(9010));
  EXPECT_NE(m.u32(in + 12) & crt::kStreamEnd, 0u);
}

// The end and the error are separate marks: an earlier error neither hides
// the end nor is cleared by reaching it, so a loop on the end mark ends.
TEST_F(Streams, TheEndIsMarkedAfterAnEarlierError) {
  const std::string data(10000, 'a');
  struct Case {
    const char* mode;
    u32 piece;  // bytes asked for per read
  };
  for (Case c : {Case{"r", 100}, Case{"rb", 100}, Case{"rb", 8000}}) {
    services.files["e.txt"] = data;
    const Ptr in = open("e.txt", c.mode);
    EXPECT_EQ(write(in, "x"), 0u) << "not open for writing";
    ASSERT_NE(m.u32(in + 12) & crt::kStreamError, 0u);
    std::string got;
    for (int guard = 0; (m.u32(in + 12) & crt::kStreamEnd) == 0 && guard < 1000; ++guard) got += read(in, c.piece);
    EXPECT_EQ(got, data) << c.mode << " " << c.piece;
    EXPECT_NE(m.u32(in + 12) & crt::kStreamEnd, 0u) << c.mode << " " << c.piece;
    EXPECT_NE(m.u32(in + 12) & crt::kStreamError, 0u) << "the error stays: " << c.mode << " " << c.piece;
    invoke(crt_fclose, in);
  }
}

TEST_F(Streams, AFailedReadMarksAnErrorAndNotTheEnd) {
  services.files["f.txt"] = "abc";
  for (const char* mode : {"r", "rb"}) {
    const Ptr in = open("f.txt", mode);
    services.fail_reads = true;
    EXPECT_EQ(read(in, 2), "") << mode;
    EXPECT_EQ(read(in, 5000), "") << mode;
    EXPECT_NE(m.u32(in + 12) & crt::kStreamError, 0u) << mode;
    EXPECT_EQ(m.u32(in + 12) & crt::kStreamEnd, 0u) << mode;
    services.fail_reads = false;
    EXPECT_EQ(read(in, 5000), "abc") << mode;
    EXPECT_EQ(m.u32(in + 12) & (crt::kStreamEnd | crt::kStreamError), crt::kStreamEnd | crt::kStreamError) << mode;
    invoke(crt_fclose, in);
  }
}

// The record shows the size the guest asked for; the runtime's own buffer
// stays small, so a huge size costs no huge host memory.
TEST_F(Streams, AHugeBufferSizeKeepsTheHostBufferSmall) {
  constexpr u32 kHuge = 0x7ffffffe;
  constexpr std::size_t kSmall = 0x10000;
  std::string data(200000, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  services.files["big.dat"] = data;
  for (const char* mode : {"r", "rb"}) {
    const Ptr in = open("big.dat", mode);
    ASSERT_EQ(crt::setvbuf(m, kCrt, in, 0, crt::kFullBuffering, kHuge), 0);
    EXPECT_EQ(m.u32(in + 24), kHuge);
    EXPECT_EQ(read(in, 10), data.substr(0, 10)) << mode;
    EXPECT_EQ(read(in, 150000), data.substr(10, 150000)) << mode;
    EXPECT_LE(crt::state(m, kCrt).streams.at(in).ahead.capacity(), kSmall) << mode;
    EXPECT_EQ(crt::ftell(m, kCrt, in), 150010) << mode;
    EXPECT_EQ(read(in, 100000), data.substr(150010)) << mode;
    invoke(crt_fclose, in);
  }

  const Ptr out = open("out.dat", "wb");
  ASSERT_EQ(crt::setvbuf(m, kCrt, out, 0, crt::kFullBuffering, kHuge), 0);
  EXPECT_EQ(write(out, data), data.size());
  EXPECT_GE(services.files["out.dat"].size(), data.size() - kSmall) << "written out while the rest waits";
  EXPECT_LE(crt::state(m, kCrt).streams.at(out).pending.capacity(), 2 * kSmall);
  invoke(crt_fclose, out);
  EXPECT_EQ(services.files["out.dat"], data);
}

TEST_F(Streams, ItemCountsOfReadAndWrite) {
  const Ptr out = open("items.dat", "wb");
  const Ptr data = words({1, 2, 3});
  EXPECT_EQ(crt::fwrite(m, kCrt, data, 4, 3, out), 3u);
  EXPECT_EQ(crt::fwrite(m, kCrt, data, 0, 3, out), 0u);
  invoke(crt_fclose, out);
  const Ptr in = open("items.dat", "rb");
  const Ptr back = scratch(16);
  EXPECT_EQ(crt::fread(m, kCrt, back, 5, 3, in), 2u) << "12 bytes hold two whole items of 5";
  EXPECT_EQ(m.u32(back + 8), 3u);
}

}  // namespace
}  // namespace engine
