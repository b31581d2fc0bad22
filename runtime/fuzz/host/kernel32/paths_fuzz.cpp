// Guest paths mapped into the game folder: whatever the game names, the
// host path stays inside the game folder (inside the folder above it for a
// D: path when the run has a disc fallback). Input: a byte whose low bit
// turns the disc fallback on, then the guest path (a C string).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/kernel32/paths.h"
#include "host/mod/host_state.h"
#include "support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path above;  // the disc's root for a fallback
  fs::path game;
};

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A game folder with names in mixed case, two that differ only in case,
// and a neighbour whose name starts like the game folder's.
const Folders& folders() {
  static const Folders made = [] {
    Folders f{fuzz::temporary_folder() / "disc", fuzz::temporary_folder() / "disc" / "game"};
    touch(f.game / "Maps" / "E1.bsp");
    touch(f.game / "zyra" / "pak0.pk3");
    touch(f.game / "Readme.txt");
    touch(f.game / "README.TXT");
    fs::create_directories(f.game / "save");
    touch(f.above / "SETUP.EXE");
    touch(f.above / "gamex" / "secret.txt");
    return f;
  }();
  return made;
}

std::optional<fs::path> no_redirect() { return std::nullopt; }

// Lexically: `path` is `base` or below it.
bool inside(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const bool disc_fallback = input.flag();
  const std::string guest = input.text_until('\0');

  static const std::unique_ptr<::HostState> host = host::new_host_state(folders().game);
  host->disc_fallback = disc_fallback ? "D:" : "";
  const host::GuestPathRedirects redirects{no_redirect, no_redirect};
  const fs::path mapped = host::map_guest_path(*host, guest, redirects);

  fuzz::check(mapped.native().find('\0') == fs::path::string_type::npos, "a host path holding a NUL");
  const bool from_disc = disc_fallback && guest.size() >= 2 && (guest[0] | 0x20) == 'd' && guest[1] == ':';
  if (from_disc) {
    fuzz::check(inside(mapped, folders().above), "a D: path left the disc's root");
  } else {
    fuzz::check(inside(mapped, folders().game), "a guest path left the game folder");
  }
  return 0;
}
