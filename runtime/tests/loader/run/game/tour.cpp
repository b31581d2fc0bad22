#include "tour.h"

#include <string>
#include <string_view>

#include "cpu/guest.h"
#include "import_image.h"
#include "sys/fatal.h"
#include "test_game.h"

namespace test_game {

namespace {

using guest::Address;
using guest::Cdecl;
using guest::Machine;
using guest::Ptr;
using guest::Stdcall;
using guest::u32;

// The executable's imports, in the order of its import directory.
const ImportedLibrary kImports[] = {
    {"KERNEL32.dll",
     {"CreateFileA",  "ReadFile",       "WriteFile",    "SetFilePointer", "GetFileSize",     "CloseHandle",
      "FindFirstFileA", "FindNextFileA", "FindClose",   "GetLastError",   "GetCommandLineA", "TlsAlloc",
      "TlsSetValue",  "TlsGetValue",    "HeapCreate",   "HeapAlloc",      "HeapSize",        "HeapFree",
      "VirtualAlloc", "GetTickCount",   "Sleep",        "LoadLibraryA",   "GetProcAddress",  "FreeLibrary",
      "GetStdHandle", "ExitProcess"}},
    {"ADVAPI32.dll", {"RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA", "RegCloseKey"}},
    {"WINMM.dll", {"timeGetTime"}},
    {"USER32.dll", {"wsprintfA"}},
};

constexpr Address kImageBase = 0x400000;
constexpr u32 kImageSize = 0x8000;

// The executable's data: words the calls fill, the search record, buffers,
// and room for the texts the tour hands to the imports.
constexpr Address kCount = 0x404000;
constexpr Address kSizeHigh = 0x404004;
constexpr Address kKey = 0x404008;
constexpr Address kDisposition = 0x40400C;
constexpr Address kType = 0x404010;
constexpr Address kDataSize = 0x404014;
constexpr Address kData = 0x404018;
constexpr Address kFindData = 0x404100;  // WIN32_FIND_DATAA, 320 bytes
constexpr Address kBuffer = 0x404400;    // 256 bytes
constexpr Address kLine = 0x404800;      // 1024 bytes, as wsprintfA wants
constexpr Address kTexts = 0x405000, kTextsEnd = kImageBase + kImageSize;

Address slot(std::string_view function) { return import_slot(kImports, function); }

constexpr u32 kInvalid = 0xFFFFFFFFu;
constexpr u32 kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
constexpr u32 kShareRead = 1;
constexpr u32 kCreateAlways = 2, kOpenExisting = 3;
constexpr u32 kAttributeNormal = 0x80;
constexpr u32 kFileBegin = 0;
constexpr u32 kStdOutput = 0xFFFFFFF5u;  // STD_OUTPUT_HANDLE, -11
constexpr u32 kHkeyCurrentUser = 0x80000001u;
constexpr u32 kKeyAllAccess = 0xF003F;
constexpr u32 kRegDword = 4;
constexpr u32 kHeapZeroMemory = 8;
constexpr u32 kMemCommitReserve = 0x3000, kPageReadWrite = 4;

// The entry point's body, step by step. Every import is called through its
// slot with its arguments pushed, as the translated engine calls them.
class Tour : guest::Calls<kEngineEntry> {
 public:
  explicit Tour(Machine& m) : m_(m) {}

  void run() {
    files();
    search("C:\\GAME\\savegames\\*.sav");
    search("SAVEGAMES/SLOT?.SAV");
    registry();
    process();
    memory();
    clock();
    library();
    if (unbalanced_.empty()) {
      say("stack: every call left esp where it found it\n");
    } else {
      say("stack: moved by%s\n", text(unbalanced_));
    }
    api("ExitProcess", 3);
    say("ExitProcess came back\n");
  }

 private:
  // Runs one call and notes a callee that left esp elsewhere than where the
  // call found it (a stdcall import pops its return address and arguments;
  // after a cdecl one the caller pops them).
  template <class Call>
  u32 balanced(std::string_view function, Call&& call) {
    const u32 esp = m_.esp;
    const u32 result = call();
    if (m_.esp != esp) {
      unbalanced_ += " " + std::string(function) + " " + std::to_string(static_cast<std::int32_t>(m_.esp - esp));
      m_.esp = esp;
    }
    return result;
  }

  template <class... Args>
  u32 api(std::string_view function, const Args&... args) {
    return balanced(function, [&] { return call_slot<Stdcall>(m_, slot(function), static_cast<u32>(args)...); });
  }

  // A text in the executable's data, for as long as the tour runs.
  Ptr text(std::string_view s) {
    if (next_text_ + s.size() + 1 > kTextsEnd) sys::fatal_error("the tour ran out of room for its texts");
    const Ptr at = next_text_;
    for (char c : s) m_.set_u8(next_text_++, static_cast<std::uint8_t>(c));
    m_.set_u8(next_text_++, 0);
    return at;
  }

  std::string guest_text(Ptr at) const {
    std::string s;
    for (char c; (c = static_cast<char>(m_.u8(at))) != 0; ++at) s += c;
    return s;
  }

  // One line of the report: wsprintfA, then WriteFile to standard output.
  template <class... Args>
  void say(std::string_view format, const Args&... args) {
    const Ptr guest_format = text(format);
    const u32 length = balanced("wsprintfA", [&] {
      return call_slot<Cdecl>(m_, slot("wsprintfA"), kLine, guest_format, static_cast<u32>(args)...);
    });
    const u32 output = api("GetStdHandle", kStdOutput);
    api("WriteFile", output, kLine, length, kCount, 0);
  }

  // Reads what is left of a file into kBuffer as text; the count read.
  u32 read_text(u32 file) {
    api("ReadFile", file, kBuffer, 255, kCount, 0);
    const u32 read = m_.u32(kCount);
    m_.set_u8(kBuffer + read, 0);
    return read;
  }

  void files() {
    // SaveGames/Slot1.SAV, in other case than the game folder has it.
    const u32 old = api("CreateFileA", text("C:\\GAME\\SAVEGAMES\\slot1.sav"), kGenericRead, kShareRead, 0,
                        kOpenExisting, kAttributeNormal, 0);
    const u32 old_read = read_text(old);
    say("slot1.sav: handle %x, %u bytes: %s\n", old, old_read, kBuffer);
    api("CloseHandle", old);

    // A new file in that folder, named in a case of its own.
    const u32 file = api("CreateFileA", text("savegames\\Slot3.sav"), kGenericRead | kGenericWrite, 0, 0,
                         kCreateAlways, kAttributeNormal, 0);
    api("WriteFile", file, text("zyrander save 3"), 15, kCount, 0);
    const u32 written = m_.u32(kCount);
    const u32 position = api("SetFilePointer", file, 9, 0, kFileBegin);
    const u32 read = read_text(file);
    m_.set_u32(kSizeHigh, kInvalid);
    const u32 size = api("GetFileSize", file, kSizeHigh);
    const u32 closed = api("CloseHandle", file);
    say("Slot3.sav: handle %x, wrote %u, moved to %u, read %u: %s, size %u (high %u), closed %u\n", file, written,
        position, read, kBuffer, size, m_.u32(kSizeHigh), closed);
  }

  void search(std::string_view pattern) {
    const Ptr guest_pattern = text(pattern);
    const u32 search = api("FindFirstFileA", guest_pattern, kFindData);
    if (search == kInvalid) {
      say("%s: nothing (error %u)\n", guest_pattern, api("GetLastError"));
      return;
    }
    std::string listing;
    u32 more = 1;
    while (more != 0) {
      listing += " " + guest_text(kFindData + 44) + " " + std::to_string(m_.u32(kFindData + 32));
      more = api("FindNextFileA", search, kFindData);
    }
    const u32 error = api("GetLastError");
    const u32 closed = api("FindClose", search);
    say("%s:%s, then %u (error %u), closed %u\n", guest_pattern, text(listing), more, error, closed);
  }

  void registry() {
    const u32 created = api("RegCreateKeyExA", kHkeyCurrentUser, text("Software\\Talmora\\ZYRA2\\Tour"), 0, 0, 0,
                            kKeyAllAccess, 0, kKey, kDisposition);
    const u32 key = m_.u32(kKey);
    m_.set_u32(kData, 0);
    m_.set_u32(kDataSize, 4);
    const u32 query = api("RegQueryValueExA", key, text("Runs"), 0, kType, kData, kDataSize);
    const u32 runs = m_.u32(kData);

    m_.set_u32(kData, runs + 1);
    const u32 stored = api("RegSetValueExA", key, text("Runs"), 0, kRegDword, kData, 4);

    m_.set_u32(kType, 0);
    m_.set_u32(kData, 0);
    m_.set_u32(kDataSize, 4);
    const u32 again = api("RegQueryValueExA", key, text("RUNS"), 0, kType, kData, kDataSize);
    const u32 closed = api("RegCloseKey", key);
    say("registry: create %u (disposition %u), Runs was %u (query %u), set %u, now %u (query %u, type %u, %u bytes), "
        "close %u\n",
        created, m_.u32(kDisposition), runs, query, stored, m_.u32(kData), again, m_.u32(kType), m_.u32(kDataSize),
        closed);
  }

  void process() {
    const u32 command_line = api("GetCommandLineA");
    say("command line: %s\n", command_line);

    const u32 first = api("TlsAlloc");
    const u32 second = api("TlsAlloc");
    const u32 set = api("TlsSetValue", first, 0x5A5A1234);
    const u32 value = api("TlsGetValue", first);
    const u32 other = api("TlsGetValue", second);
    say("tls: slots %u and %u, set %u, slot %u holds %x, slot %u holds %x\n", first, second, set, first, value,
        second, other);
  }

  void memory() {
    const u32 heap = api("HeapCreate", 0, 0x10000, 0);
    const u32 block = api("HeapAlloc", heap, kHeapZeroMemory, 64);
    bool zeroed = true;
    for (u32 i = 0; i < 64; ++i) zeroed = zeroed && m_.u8(block + i) == 0;
    const bool in_heap = block >= 0x20000000u && block + 64 <= 0x60000000u;
    for (u32 i = 0; i < 64; i += 4) m_.set_u32(block + i, 0xC0FFEE00u + i);
    const u32 size = api("HeapSize", heap, 0, block);
    const u32 freed = api("HeapFree", heap, 0, block);
    say("heap: 64 bytes, %s, %s, size %u, freed %u\n", text(zeroed ? "zeroed" : "not zeroed"),
        text(in_heap ? "in the heap area" : "outside the heap area"), size, freed);

    const u32 first = api("VirtualAlloc", 0, 0x30000, kMemCommitReserve, kPageReadWrite);
    const u32 second = api("VirtualAlloc", 0, 0x1000, kMemCommitReserve, kPageReadWrite);
    const Address last_word = first + 0x30000 - 4;
    const u32 before = m_.u32(last_word);
    m_.set_u32(last_word, 0x12345678);
    say("virtual: %x and %x, last word %x, then %x\n", first, second, before, m_.u32(last_word));
  }

  void clock() {
    const u32 start = api("GetTickCount");
    api("Sleep", 20);
    const u32 ticks = api("GetTickCount");
    const u32 multimedia = api("timeGetTime");
    // Differences, so that a count near its wrap still compares.
    if (ticks - start >= 20 && multimedia - ticks < 0x80000000u) {
      say("clock: Sleep(20) moved GetTickCount by 20 ms or more, and timeGetTime is not behind it\n");
    } else {
      say("clock: GetTickCount %u, %u after Sleep(20); timeGetTime %u\n", start, ticks, multimedia);
    }
  }

  u32 game_api(u32 address, u32 argument) {
    return balanced("GetGameAPI", [&] { return call_address<Cdecl>(m_, address, argument); });
  }

  void library() {
    const u32 base = api("LoadLibraryA", text("ZYRA\\ZiruZ86"));  // ".dll" is implied
    const u32 get_game_api = api("GetProcAddress", base, text("GetGameAPI"));
    const u32 says = game_api(get_game_api, 1);
    say("library: loaded at %x, GetGameAPI at %x says %s\n", base, get_game_api, says);

    // The library's data, as the game changes it.
    m_.set_u32(kLibraryPointer, text("changed data"));
    const u32 changed = game_api(get_game_api, 2);
    const u32 freed = api("FreeLibrary", base);
    const u32 freed_again = api("FreeLibrary", base);
    say("library: after a change it says %s; freed %u, then %u\n", changed, freed, freed_again);

    const u32 reloaded = api("LoadLibraryA", text("C:\\GAME\\ziruz86.dll"));
    const u32 again = api("GetProcAddress", reloaded, text("GetGameAPI"));
    const u32 says_again = game_api(again, 3);
    say("library: reloaded at %x, GetGameAPI says %s\n", reloaded, says_again);
  }

  Machine& m_;
  Address next_text_ = kTexts;
  std::string unbalanced_;  // " <function> <bytes>" for each call that moved esp
};

}  // namespace

std::vector<std::uint8_t> tour_engine_image() { return image_with_imports(kImports); }

// A stdcall function of no arguments; it never returns.
GUEST_STDCALL(0x401000, tour_main, void, ()) { Tour(m).run(); }

void tour_entry(cpu::MachineState& m) { guest_0x401000(m); }

}  // namespace test_game
