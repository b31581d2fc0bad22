#include "test_game.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "cpu/dispatch.h"
#include "pe/pe_builder.h"
#include "sys/sha256.h"
#include "gl_engine.h"
#include "script_engine.h"
#include "tour.h"

namespace test_game {

namespace {

using pe_test::PeBuilder;
using cpu::MachineState;

// An import descriptor: OriginalFirstThunk, Name and FirstThunk, with the
// lookup and address tables filled alike (as a linker leaves them).
void import_descriptor(PeBuilder& b, std::uint32_t at, std::uint32_t lookup, std::uint32_t name,
                       std::uint32_t slots, const std::vector<std::uint32_t>& entries) {
  b.u32(at, lookup).u32(at + 12, name).u32(at + 16, slots);
  b.u32s(lookup, entries).u32s(slots, entries);
}

// ---------------------------------------------------------------------------
// Stand-ins for the translated code.

Play play = Play::Normal;
std::function<void(MachineState&)> entry_hook;
std::function<void(MachineState&)> startup_hook;

void prologue(MachineState& m, cpu::GuestAddress self) {
  if (m.trace_functions) cpu::trace_hook(m, self);
}

std::string guest_text(const MachineState& m, cpu::GuestAddress at) {
  std::string text;
  for (char c; (c = static_cast<char>(m.u8(at))) != 0; ++at) text += c;
  return text;
}

// The stdcall import GetUserNameA(buffer, size) through its slot.
void call_get_user_name(MachineState& m) {
  m.set_u32(kUserNameSize, 32);
  m.push32(kUserNameSize);
  m.push32(kUserName);
  m.push32(0x401020);
  cpu::dispatch(m, m.u32(kSlotGetUserName));
}

void engine_entry(MachineState& m) {
  prologue(m, kEngineEntry);
  if (entry_hook) entry_hook(m);
  if (play == Play::CallMissing) {
    m.push32(3);
    m.push32(2);
    m.push32(1);
    m.push32(0x401030);
    cpu::dispatch(m, m.u32(kSlotZyrConnect));
    std::puts("the missing import came back");
  } else {
    call_get_user_name(m);
    m.push32(0x80000002);  // RegCloseKey(HKEY_LOCAL_MACHINE)
    m.push32(0x401024);
    cpu::dispatch(m, m.u32(kSlotRegCloseKey));

    // The library's export, bound straight into the slot: a cdecl call.
    std::uint32_t library_text = 0;
    for (std::uint32_t i = 1; i <= 4; ++i) {
      m.push32(i);
      m.push32(0x401028);
      cpu::dispatch(m, m.u32(kSlotGetGameApi));
      m.esp += 4;
      library_text = m.eax;
    }

    m.push32(7);
    m.push32(kEngineText);
    m.push32(0x401005);
    cpu::dispatch(m, kErrorFunction);
    m.esp += 8;

    std::printf("user %s, %s\n", guest_text(m, kUserName).c_str(), guest_text(m, library_text).c_str());
    if (m.trace_functions) {
      std::printf("error function entered %llu times\n",
                  static_cast<unsigned long long>(m.call_counts[kErrorFunction]));
    }
  }
  m.esp += 4;  // ret
}

void gl_engine_entry(MachineState& m) {
  if (entry_hook) entry_hook(m);
  gl_entry(m);
}

void error_function(MachineState& m) {  // cdecl
  prologue(m, kErrorFunction);
  m.esp += 4;
}

void library_entry(MachineState& m) {  // DllMain, stdcall
  prologue(m, kLibraryEntry);
  std::printf("ziruz86.dll entry: reason %u\n", m.u32(m.esp + 8));
  m.eax = 1;
  m.esp += 16;
}

void get_game_api(MachineState& m) {  // cdecl: the library's relocated data pointer
  prologue(m, kGetGameApi);
  m.eax = m.u32(kLibraryPointer);
  m.esp += 4;
}

void unnamed_export(MachineState& m) {
  prologue(m, kUnnamedExport);
  m.esp += 4;
}

void startup_entry(MachineState& m) {  // DllMain, stdcall
  prologue(m, kStartupEntry);
  if (startup_hook) startup_hook(m);
  std::printf("msvcrt.dll entry: return %x, instance %x, reason %u, reserved %u\n", m.u32(m.esp),
              m.u32(m.esp + 4), m.u32(m.esp + 8), m.u32(m.esp + 12));
  m.eax = 1;
  m.esp += 16;
}

// The functions of the two libraries, which both engines share.
const cpu::DispatchEntry kLibraryFunctions[] = {
    {kLibraryEntry, library_entry},
    {kGetGameApi, get_game_api},
    {kUnnamedExport, unnamed_export},
    {kStartupEntry, startup_entry},
};

std::vector<cpu::DispatchEntry> dispatch_entries(Engine engine) {
  std::vector<cpu::DispatchEntry> entries;
  switch (engine) {
    case Engine::Plain:
      entries = {{kEngineEntry, engine_entry}, {kErrorFunction, error_function}};
      break;
    case Engine::Tour:
      entries = {{kEngineEntry, tour_entry}};
      break;
    case Engine::OpenGl:
      entries = {{kEngineEntry, gl_engine_entry}, {kGlWindowProc, gl_window_proc}};
      break;
    case Engine::Scripted:
      entries = {{kEngineEntry, script_engine_entry}};
      break;
  }
  entries.insert(entries.end(), std::begin(kLibraryFunctions), std::end(kLibraryFunctions));
  return entries;
}

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string digest(const std::vector<std::uint8_t>& bytes) { return sys::sha256_hex(bytes); }

const std::string_view kChoices[] = {"off", "on", "more"};
const loader::PatchOption kPatchOptions[] = {
    {"hor_plus", "Field of view", kChoices, 2, 0, 0},
    {"hud_size", "HUD size", kChoices, 1, 0, 1},
};
const loader::GuestFlagEntry kGuestFlags[] = {
    {"--first", kFlagWords},
    {"--second", kFlagWords + 4},
};
const loader::RegistrySeed kSeeds[] = {{"SOFTWARE\\Talmora\\ZYRA2\\PATH", "D:\\"}};
const loader::CdAudioSource kCdAudio[] = {{"music/track02.ogg", 0x403300, 5}};

std::vector<std::uint8_t> icon() {
  std::vector<std::uint8_t> pixels(loader::kWindowIconBytes);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  return pixels;
}
const std::vector<std::uint8_t> kIcon = icon();

}  // namespace

std::vector<std::uint8_t> engine_image(Engine engine) {
  if (engine == Engine::Tour) return tour_engine_image();
  if (engine == Engine::OpenGl) return gl_engine_image();
  if (engine == Engine::Scripted) return script_engine_image();
  PeBuilder b(0x4000, 0x400000);
  b.pe16(0x16, 0x0102);  // an executable, not a DLL
  b.directory(PeBuilder::kImport, 0x2000, 4 * 20);
  import_descriptor(b, 0x2000, 0x2100, 0x2300, 0x2200, {0x2400, 0x2420, 0});
  import_descriptor(b, 0x2014, 0x2110, 0x2310, 0x2210, {0x2440, 0});
  import_descriptor(b, 0x2028, 0x2120, 0x2320, 0x2220, {0x2460, 0x80000007, 0});
  b.str(0x2300, "ADVAPI32.dll").str(0x2310, "ziruz86.dll").str(0x2320, "zyrnet.dll");
  b.hint_name(0x2400, 0, "GetUserNameA").hint_name(0x2420, 0, "RegCloseKey");
  b.hint_name(0x2440, 0, "GetGameAPI").hint_name(0x2460, 0, "ZyrConnect");
  b.str(0x3000, "engine data");
  return b.bytes;
}

std::vector<std::uint8_t> library_image() {
  PeBuilder b(0x4000, 0x10000000);  // a DLL based where the table doesn't put it
  b.directory(PeBuilder::kImport, 0x2000, 3 * 20);
  import_descriptor(b, 0x2000, 0x2100, 0x2300, 0x2200, {0x2400, 0});
  import_descriptor(b, 0x2014, 0x2110, 0x2310, 0x2210, {0x2420, 0});
  b.str(0x2300, "advapi32.dll").str(0x2310, "zyrnet.dll");
  b.hint_name(0x2400, 0, "GetUserNameA").hint_name(0x2420, 0, "ZyrConnect");

  b.directory(PeBuilder::kExport, 0x2800, 0x200);
  b.u32(0x2800 + 12, 0x2900).u32(0x2800 + 16, 1).u32(0x2800 + 20, 2).u32(0x2800 + 24, 1);
  b.u32(0x2800 + 28, 0x2840).u32(0x2800 + 32, 0x2860).u32(0x2800 + 36, 0x2870);
  b.u32s(0x2840, {0x1100, 0x1200}).u32(0x2860, 0x2880).u16(0x2870, 0);
  b.str(0x2880, "GetGameAPI").str(0x2900, "ziruz86.dll");

  b.directory(PeBuilder::kBaseReloc, 0x3800, 12);
  b.u32s(0x3800, {0x3000, 12}).u16(0x3808, 0x3000).u16(0x380A, 0);
  b.u32(0x3000, 0x10003010).str(0x3010, "library data");
  return b.bytes;
}

std::vector<std::uint8_t> startup_image() {
  PeBuilder b(0x2000, kStartupBase);
  return b.bytes;
}

void install(const std::filesystem::path& folder, Engine engine) {
  write(folder / "Zyra2.exe", engine_image(engine));
  write(folder / "ZYRA" / "ziruz86.DLL", library_image());
  write(folder / "msvcrt.dll", startup_image());
}

void set_play(Play p) { play = p; }
void on_engine_entry(std::function<void(MachineState&)> hook) { entry_hook = std::move(hook); }
void on_startup_entry(std::function<void(MachineState&)> hook) { startup_hook = std::move(hook); }

TestGame::TestGame(Engine engine) : dispatch_(dispatch_entries(engine)) {
  // Each file is accepted as the second of two versions.
  const std::vector<std::uint8_t> images[] = {engine_image(engine), library_image(), startup_image()};
  for (int i = 0; i < 3; ++i)
    digests_[i] = std::string(64, 'f') + " " + digest(images[i]);
  modules_ = {
      {"zyra2.exe", digests_[0], "test", 0x400000},
      {"zyra/ziruz86.dll", digests_[1], "", kLibraryBase},
      {"msvcrt.dll", digests_[2], "", kStartupBase},
  };
  table.title = "Zyrander";
  table.version = "test";
  table.needs_text = "the test game";
  table.command_line = "zyra2.exe";
  table.guest_flags = kGuestFlags;
  table.patch_options = kPatchOptions;
  table.module_files = modules_;
  table.dispatch_table = {dispatch_.data(), dispatch_.size()};
  table.window_icon = kIcon;
  table.cd_audio_table = kCdAudio;
  table.registry_seeds = kSeeds;
  table.short_name = "ZYRA2";
}

}  // namespace test_game
