// The guest C runtime over the real host services: streams on files in a
// game folder, the console, the guest heap, directory search, the clock and
// the environment, reached through the engine's runtime entries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/crt/crt.h"
#include "engine/dispatch_table.h"
#include "host/crt/crt_services.h"
#include "host/mod/clock.h"
#include "host/mod/guest_heap.h"
#include "host/mod/host_state.h"
#include "shared/crt/find.h"
#include "shared/crt/stdio.h"
#include "shared/crt/time.h"
#include "support/child_process.h"
#include "testing/guest_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class HostCrt : public guest::testing::GuestFixture {
 protected:
  HostCrt() : GuestFixture(engine::dispatch_table()), game(folder.path() / "game") {
    fs::create_directories(game);
    host_state = host::new_host_state(game);
    host::use_clock(*host_state, clock);
    m.host = host_state.get();
    m.crt_runtime = &runtime;
  }

  // Guest texts below the heap, which starts at 0x20000000.
  Ptr text(const std::string& value) {
    const Ptr at = next_text;
    plant_text(at, value);
    next_text += (static_cast<u32>(value.size()) + 16) & ~15u;
    return at;
  }
  std::string text_at(Ptr at) const { return reinterpret_cast<const char*>(m.ptr(at)); }

  Ptr open(const std::string& name, const char* mode) { return invoke(crt_fopen, text(name), text(mode)); }
  std::string read(Ptr stream, u32 count) {
    const Ptr buffer = 0x300000;
    const u32 n = crt::fread(m, kCrt, buffer, 1, count, stream);
    return std::string(reinterpret_cast<const char*>(m.ptr(buffer)), n);
  }

  test_support::TempFolder folder{"recomp-host-crt"};
  fs::path game;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::unique_ptr<HostState> host_state;
  host::CrtServices services{m};
  crt::Runtime runtime{services};
  Ptr next_text = 0x00380000;
};

TEST_F(HostCrt, TextWrittenThroughTheGuestStdioReachesTheFileByteExactly) {
  fs::create_directories(game / "logs");
  // The folder is found without regard to case, as CreateFileA finds it.
  const Ptr out = open("C:\\GAME\\LOGS\\Run.log", "w");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(invoke(crt_fprintf, out, text("%s=%d\n"), text("lives"), 3), 8);
  EXPECT_EQ(invoke(crt_fprintf, out, text("x\ty\n\n")), 5);
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_EQ(file_text(game / "logs" / "Run.log"), "lives=3\r\nx\ty\r\n\r\n");

  const Ptr more = open("logs/run.log", "a");
  ASSERT_NE(more, 0u);
  invoke(crt_fprintf, more, text("end\n"));
  EXPECT_EQ(invoke(crt_fclose, more), 0);
  EXPECT_EQ(file_text(game / "logs" / "Run.log"), "lives=3\r\nx\ty\r\n\r\nend\r\n");

  const Ptr binary = open("logs\\run.log", "wb");
  invoke(crt_fprintf, binary, text("a\nb\n"));
  EXPECT_EQ(invoke(crt_fclose, binary), 0);
  EXPECT_EQ(file_text(game / "logs" / "Run.log"), "a\nb\n");
}

TEST_F(HostCrt, WhatStreamsStillBufferIsWrittenOutBeforeTheProcessEnds) {
  const Ptr log = open("quit.log", "w");
  ASSERT_NE(log, 0u);
  invoke(crt_fprintf, log, text("last words\n"));
  EXPECT_EQ(file_text(game / "quit.log"), "") << "still in the stream's buffer";
  host::flush_guest_streams(m);
  EXPECT_EQ(file_text(game / "quit.log"), "last words\r\n");

  m.crt_runtime = nullptr;
  host::flush_guest_streams(m);  // without a C runtime there is nothing to write
}

TEST_F(HostCrt, AFileTheHostWroteReadsBackThroughTheGuestStdio) {
  const std::string stored = std::string("bind x\r\nexec y\r\n\x1a", 17) + "after";
  write_file(game / "zyra" / "autoexec.cfg", stored);

  const Ptr text_stream = open("zyra\\AUTOEXEC.CFG", "r");
  ASSERT_NE(text_stream, 0u);
  EXPECT_EQ(read(text_stream, 100), "bind x\nexec y\n");
  EXPECT_EQ(invoke(crt_fclose, text_stream), 0);

  const Ptr raw = open("./zyra/autoexec.cfg", "rb");
  ASSERT_NE(raw, 0u);
  EXPECT_EQ(read(raw, 6), "bind x");
  EXPECT_EQ(crt::ftell(m, kCrt, raw), 6);
  EXPECT_EQ(crt::fseek(m, kCrt, raw, -5, 2), 0);
  EXPECT_EQ(read(raw, 100), "after");
  EXPECT_EQ(crt::ftell(m, kCrt, raw), i32(stored.size()));
  EXPECT_EQ(crt::fseek(m, kCrt, raw, 0, 0), 0);
  EXPECT_EQ(read(raw, 100), stored);
  EXPECT_EQ(invoke(crt_fclose, raw), 0);

  // "r+" reads and writes the same file; the host sees the write at once.
  const Ptr update = open("zyra/autoexec.cfg", "r+b");
  ASSERT_NE(update, 0u);
  EXPECT_EQ(crt::fseek(m, kCrt, update, 0, 0), 0);
  invoke(crt_fprintf, update, text("BIND"));
  EXPECT_EQ(crt::fflush(m, kCrt, update), 0);
  EXPECT_EQ(file_text(game / "zyra" / "autoexec.cfg"), "BIND" + stored.substr(4));
  EXPECT_EQ(invoke(crt_fclose, update), 0);
}

// Large binary reads go from the file straight into guest memory, which
// the game has not touched yet; on Windows the host's file read would not
// commit it on its own.
TEST_F(HostCrt, LargeReadsAndWritesMoveThroughUntouchedGuestMemory) {
  std::string stored(3 * 1024 * 1024 + 123, '\0');
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<char>(i * 131 + i / 4096);
  write_file(game / "pak0.pk3", stored);

  const Ptr in = open("PAK0.PK3", "rb");
  ASSERT_NE(in, 0u);
  const Ptr buffer = 0x48000000;
  EXPECT_EQ(crt::fread(m, kCrt, buffer, 1, u32(stored.size()) + 10, in), stored.size());
  EXPECT_EQ(std::memcmp(m.ptr(buffer), stored.data(), stored.size()), 0);
  invoke(crt_fclose, in);

  const Ptr out = open("copy.pk3", "wb");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(crt::fwrite(m, kCrt, buffer, 1, u32(stored.size()), out), stored.size());
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_TRUE(file_text(game / "copy.pk3") == stored);
}

TEST_F(HostCrt, MissingFilesFoldersAndStreamsTheModeForbidsAreRefused) {
  fs::create_directories(game / "save");
  EXPECT_EQ(open("missing.cfg", "r"), 0u);
  EXPECT_FALSE(fs::exists(game / "missing.cfg")) << "reading creates nothing";
  EXPECT_EQ(open("nofolder\\new.txt", "w"), 0u);
  EXPECT_EQ(open("save", "r"), 0u) << "a folder is no file";
  EXPECT_EQ(open("save", "w"), 0u);

  // A descriptor only for reading refuses writes, and one only for writing
  // refuses reads.
  write_file(game / "kept.txt", "kept");
  const i32 in = services.open_file("kept.txt", {.read = true});
  const i32 out = services.open_file("new.txt", {.write = true, .create = true});
  ASSERT_GE(in, 3);
  ASSERT_GE(out, 3);
  const u8 bytes[] = {'x'};
  u8 into[4] = {};
  EXPECT_EQ(services.write_file(in, bytes), -1);
  EXPECT_EQ(services.read_file(out, into), -1);
  EXPECT_EQ(services.read_file(in, into), 4);
  EXPECT_EQ(services.close_file(in), 0);
  EXPECT_EQ(services.close_file(in), -1);
  EXPECT_EQ(services.close_file(out), 0);
  EXPECT_EQ(file_text(game / "kept.txt"), "kept");
}

TEST_F(HostCrt, TwoDotsNeverLeaveTheGameFolder) {
  write_file(folder.path() / "outside.txt", "host secret");
  for (const char* name : {"..\\outside.txt", "C:\\GAME\\..\\outside.txt", "../../../outside.txt",
                           "zyra/../../outside.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, "r"), 0u) << "the folder above the game's is out of reach";
  }

  const Ptr out = open("..\\..\\escape.txt", "w");
  ASSERT_NE(out, 0u);
  invoke(crt_fprintf, out, text("kept inside"));
  EXPECT_EQ(invoke(crt_fclose, out), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "escape.txt"));
  EXPECT_EQ(file_text(game / "escape.txt"), "kept inside");
}

// The folder above the game's stands for drive D:, the game's CD: the
// guest's streams may read it but never change it.
TEST_F(HostCrt, TheDiscIsOnlyRead) {
  write_file(folder.path() / "Data" / "Intro.avi", "movie");
  host_state->disc_fallback = "zyra2";
  for (const char* mode : {"w", "wb", "a", "r+", "w+", "a+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(open("D:\\DATA\\INTRO.AVI", mode), 0u);
    EXPECT_EQ(file_text(folder.path() / "Data" / "Intro.avi"), "movie");
  }
  const Ptr in = open("D:\\data\\intro.avi", "rb");
  ASSERT_NE(in, 0u);
  EXPECT_EQ(read(in, 16), "movie");
  EXPECT_EQ(invoke(crt_fclose, in), 0);
}

TEST_F(HostCrt, DescriptorsAreTheLowestFreeAndUnknownOnesAreRefused) {
  write_file(game / "a.txt", "a");
  const Ptr first = open("a.txt", "r");
  const Ptr second = open("a.txt", "r");
  const i32 first_descriptor = m.i32(first + 16), second_descriptor = m.i32(second + 16);
  EXPECT_GE(first_descriptor, 3);
  EXPECT_NE(first_descriptor, second_descriptor);
  invoke(crt_fclose, first);
  const Ptr third = open("a.txt", "r");
  EXPECT_EQ(m.i32(third + 16), first_descriptor) << "the lowest free descriptor";
  EXPECT_EQ(services.close_file(12345), -1);
  EXPECT_EQ(services.read_file(12345, {}), -1);
  EXPECT_EQ(services.seek_file(m.i32(third + 16), 0, 3), -1) << "no such origin";
  EXPECT_EQ(services.seek_file(m.i32(third + 16), -1, 0), -1) << "before the start";
}

TEST_F(HostCrt, StandardOutputAndErrorGoToTheProcessWithBareLineFeeds) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(invoke(crt_printf, text("score %d\nnext\n"), 7), 13);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "score 7\nnext\n");

  // A carriage return at the end of one write waits for the next; one that
  // ends no line is kept.
  ::testing::internal::CaptureStderr();
  const std::string parts[] = {"a\r", "\nb\r", "c\r\r\n", "\r"};
  for (const std::string& part : parts)
    EXPECT_EQ(services.write_file(crt::kStderr, std::span(reinterpret_cast<const u8*>(part.data()), part.size())),
              i32(part.size()));
  const u8 end[] = {'d'};
  services.write_file(crt::kStderr, end);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\nb\rc\r\n\rd");

  EXPECT_EQ(services.close_file(crt::kStdout), 0);
  u8 byte = 0;
  EXPECT_EQ(services.read_file(0, std::span(&byte, 1)), 0) << "no console input";
}

TEST_F(HostCrt, MallocAndFreeUseTheGuestHeap) {
  const Ptr a = invoke(crt_malloc, 100u);
  const Ptr b = invoke(crt_operator_new, 24u);
  for (Ptr block : {a, b}) {
    EXPECT_GE(block, host::kHeapStart);
    EXPECT_LT(block, host::kHeapLimit);
    EXPECT_LT(block, host_state->heap_next) << "handed out by the guest heap";
  }
  EXPECT_EQ(services.block_size(m, a), 100u);
  EXPECT_EQ(services.block_size(m, b), 24u);
  EXPECT_EQ(services.block_size(m, 0x00401000), 0u) << "not a heap block";

  invoke(crt_free, a);
  invoke(crt_operator_delete, b);
  EXPECT_EQ(host_state->heap_free_queue, (std::deque<u32>{a, b}));

  // More than the heap can hold is refused, not the end of the run.
  EXPECT_EQ(invoke(crt_malloc, 0xF0000000u), 0u);
  const Ptr c = invoke(crt_malloc, 8u);
  EXPECT_NE(c, 0u);

  // The runtime's FILE records come from the same heap.
  const Ptr stream = open("heap.txt", "w");
  EXPECT_GE(stream, host::kHeapStart);
  EXPECT_LT(stream, host_state->heap_next);
  invoke(crt_fclose, stream);
}

TEST_F(HostCrt, TimeFollowsTheHostClockAndLocalTimeIsUtc) {
  const Ptr out = text("....");
  EXPECT_EQ(invoke(crt_time, out), 946'684'800);  // the manual clock's 2000-01-01 00:00:00
  EXPECT_EQ(m.i32(out), 946'684'800);
  clock->advance_ms(3'723'500);  // 1 h 2 min 3.5 s
  EXPECT_EQ(invoke(crt_time, Ptr{0}), 946'688'523);
  clock->set_utc_100ns(1'700'000'000ull * 10'000'000ull + 9'999'999);
  EXPECT_EQ(invoke(crt_time, Ptr{0}), 1'700'000'000) << "whole seconds, not rounded";

  m.set_i32(out, 946'688'523);
  const Ptr tm = invoke(crt_localtime, out);
  ASSERT_NE(tm, 0u);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::hour), 1);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::minute), 2);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::second), 3);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::day), 1);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::year), 100);
  EXPECT_EQ(get(m, tm, crt::TimeRecord::daylight), 0);
}

TEST_F(HostCrt, DirectorySearchListsTheGameFolderLikeFindFirstFileA) {
  write_file(game / "Save" / "b.sav", "bb");
  write_file(game / "Save" / "A.SAV", "a");
  write_file(game / "Save" / "notes.txt", "n");
  fs::create_directories(game / "Save" / "old.sav");
  const auto written = std::chrono::sys_seconds(std::chrono::seconds(1'000'000'000));
  fs::last_write_time(game / "Save" / "b.sav", std::chrono::file_clock::from_sys(written));

  const Ptr record = 0x360000;
  const i32 handle = crt::findfirst(m, text("C:\\GAME\\SAVE\\*.sav"), record);
  ASSERT_GE(handle, 0);
  struct Found {
    std::string name;
    u32 attributes, size;
  };
  std::vector<Found> found;
  do {
    found.push_back({text_at(crt::FindRecord::name.at(record)), get(m, record, crt::FindRecord::attributes),
                     get(m, record, crt::FindRecord::size)});
    if (found.back().name == "b.sav") {
      EXPECT_EQ(get(m, record, crt::FindRecord::write_time), 1'000'000'000);
    }
  } while (crt::findnext(m, handle, record) == 0);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "A.SAV");
  EXPECT_EQ(found[0].attributes, 32u);
  EXPECT_EQ(found[0].size, 1u);
  EXPECT_EQ(found[1].name, "b.sav");
  EXPECT_EQ(found[1].size, 2u);
  EXPECT_EQ(found[2].name, "old.sav");
  EXPECT_EQ(found[2].attributes, 16u);
  EXPECT_EQ(crt::findnext(m, handle, record), -1) << "stays at the end";
  EXPECT_EQ(crt::findclose(m, handle), 0);
  EXPECT_EQ(crt::findclose(m, handle), -1);

  // A name without wildcards finds that entry; "*.*" finds every one.
  const i32 single = crt::findfirst(m, text("save\\NOTES.TXT"), record);
  ASSERT_GE(single, 0);
  EXPECT_EQ(text_at(crt::FindRecord::name.at(record)), "notes.txt");
  EXPECT_EQ(crt::findnext(m, single, record), -1);
  const i32 every = crt::findfirst(m, text("save/*.*"), record);
  int count = 1;
  while (crt::findnext(m, every, record) == 0) ++count;
  EXPECT_EQ(count, 4);

  EXPECT_EQ(crt::findfirst(m, text("save\\*.cfg"), record), -1);
  EXPECT_EQ(crt::findfirst(m, text("nowhere\\*"), record), -1);
}

TEST_F(HostCrt, TheEnvironmentIsTheGuestsNotTheHosts) {
  // The guest's environment block is empty, whatever the host's holds.
  EXPECT_TRUE(services.environment().empty());
  EXPECT_NE(host_state->environment_a, 0u);
  EXPECT_EQ(invoke(crt_getenv, text("PATH")), 0u);
  EXPECT_EQ(invoke(crt_putenv, text("ZYRA=1")), 0);
  const Ptr value = invoke(crt_getenv, text("zyra"));
  ASSERT_NE(value, 0u);
  EXPECT_EQ(text_at(value), "1");
}

}  // namespace
