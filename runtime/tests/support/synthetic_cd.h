// A synthetic copy of the game's CD and of the UK patch, made from the
// test-side InstallShield 6, cabinet and zip builders: the CD's files as a
// tree (written to a folder, mastered as an ISO, wrapped as BIN/CUE), and
// the patch in each form it is handed out in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "disc/tests/support/archive_builders.h"
#include "disc/tests/support/disc_image_builders.h"

namespace synthetic_cd {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline std::string disc_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ with the seed and don't pack to nothing.
inline Bytes pattern(std::size_t size, unsigned seed) {
  Bytes out(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = static_cast<std::uint8_t>((state >> 16) % 7 + 'a' + (i % 64 == 0 ? seed % 3 : 0));
  }
  return out;
}

struct SetupFile {
  std::string name;
  Bytes bytes;
  std::uint16_t volume = 1;
  bool compressed = true;
};

struct Setup {
  Bytes header;
  std::vector<Bytes> volumes;  // volume n at n - 1
};

inline Setup build_setup(const std::vector<SetupFile>& files) {
  std::uint16_t highest = 1;
  for (const SetupFile& file : files) highest = std::max(highest, file.volume);
  std::vector<archive_testing::SetupVolume> volumes(highest);
  archive_testing::SetupSpec spec;
  for (const SetupFile& file : files) {
    archive_testing::SetupRecordSpec record;
    record.name = file.name;
    record.volume = file.volume;
    if (file.volume >= 1) {
      if (file.compressed)
        volumes[file.volume - 1].add_compressed(record, file.bytes);
      else
        volumes[file.volume - 1].add_stored(record, file.bytes);
    }
    spec.records.push_back(record);
  }
  Setup setup{archive_testing::build_setup_header(spec), {}};
  for (const auto& volume : volumes) setup.volumes.push_back(volume.bytes());
  return setup;
}

// The game's module files by their names in the setup (the part of the
// game table's path after its last "/").
struct Module {
  std::string setup_name;
  Bytes bytes;
  std::uint16_t volume = 1;
};

inline constexpr std::size_t kPak0Size = 2'500'000;  // more than two copy chunks

// What the CD holds; every part can be left out or changed by a test.
struct GameCdSpec {
  std::vector<Module> modules;
  std::vector<std::string> languages = {"ENU", "DEU"};
  bool pak0 = true;
  bool configs = true;
  std::vector<SetupFile> more_setup_files;  // after the modules and sound files
  bool lower_case = false;                  // every name on the CD in lower case
};

inline Bytes language_pack_bytes(std::string_view code) {
  Bytes bytes = text_bytes("language pack " + std::string(code) + " ");
  const Bytes rest = pattern(3000, static_cast<unsigned>(code[0]) + static_cast<unsigned>(code[1]));
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// The sound-system files the setup holds: one in the second volume and one
// under another letter case.
inline std::vector<SetupFile> sound_files() {
  return {{"Mss32.dll", pattern(9000, 41), 1}, {"mp3dec.asi", pattern(5000, 42), 2}, {"Reverb3.flt", pattern(700, 43), 1}};
}

inline std::map<std::string, Bytes> game_cd_files(const GameCdSpec& spec) {
  std::vector<SetupFile> setup_files;
  for (const Module& module : spec.modules) setup_files.push_back({module.setup_name, module.bytes, module.volume});
  for (SetupFile& file : sound_files()) setup_files.push_back(std::move(file));
  setup_files.push_back({"readme.txt", text_bytes("a file the installer leaves alone"), 1});
  for (const SetupFile& file : spec.more_setup_files) setup_files.push_back(file);
  const Setup setup = build_setup(setup_files);

  std::map<std::string, Bytes> files;
  files["INSTALL/DATA1.HDR"] = setup.header;
  for (std::size_t v = 0; v < setup.volumes.size(); ++v)
    files["INSTALL/DATA" + std::to_string(v + 1) + ".CAB"] = setup.volumes[v];
  if (spec.pak0) files["INSTALL/ZYRA/PAK0.PK3"] = pattern(kPak0Size, 7);
  if (spec.configs) {
    files["INSTALL/ZYRA/AUTOEXEC.CFG"] = text_bytes("exec default.cfg\n");
    files["INSTALL/ZYRA/DEFAULT.CFG"] = text_bytes("bind w +forward\n");
  }
  for (const std::string& code : spec.languages) files["INSTALL/ZYRA/" + code + "/PAK1.PK3"] = language_pack_bytes(code);
  files["AUTORUN.INF"] = text_bytes("[autorun]\r\nopen=setup.exe\r\n");
  if (spec.lower_case) {
    std::map<std::string, Bytes> lower;
    for (auto& [name, bytes] : files) lower[disc_lower(name)] = std::move(bytes);
    return lower;
  }
  return files;
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_tree(const fs::path& root, const std::map<std::string, Bytes>& files) {
  fs::create_directories(root);
  for (const auto& [name, bytes] : files) write_file(root / fs::path(std::u8string(name.begin(), name.end())), bytes);
}

enum class CdForm { Folder, Iso, BinCue };

inline const char* form_name(CdForm form) {
  return form == CdForm::Folder ? "folder" : form == CdForm::Iso ? "ISO" : "BIN/CUE";
}

// The CD in a form, made inside `folder`: the path a user would give.
inline fs::path make_cd(const std::map<std::string, Bytes>& files, CdForm form, const fs::path& folder) {
  if (form == CdForm::Folder) {
    write_tree(folder / "cd", files);
    return folder / "cd";
  }
  const Bytes iso = disc_test::master_iso(files);
  return disc_test::make_image(iso, form == CdForm::Iso ? disc_test::ImageForm::Iso : disc_test::ImageForm::CueMode1,
                               folder / "image")
      .open_path;
}

// ---- the UK patch ----

inline std::map<std::string, Bytes> setup_parts(const Setup& setup) {
  std::map<std::string, Bytes> parts{{"data1.hdr", setup.header}};
  for (std::size_t v = 0; v < setup.volumes.size(); ++v) parts["data" + std::to_string(v + 1) + ".cab"] = setup.volumes[v];
  return parts;
}

// A cabinet holding the setup's files, packed with MSZIP.
inline Bytes cabinet_of(const std::map<std::string, Bytes>& files) {
  archive_testing::CabSpec spec;
  Bytes data;
  for (const auto& [name, bytes] : files) {
    spec.files.push_back({name, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(data.size()), 0});
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  spec.folders.push_back(archive_testing::cab_folder_of(data, true));
  return archive_testing::build_cabinet(spec);
}

// A program file that carries a cabinet behind its own code.
inline Bytes program_holding(const Bytes& cabinet) {
  Bytes program = text_bytes("MZ\x90");
  program.resize(4096, 0);
  const Bytes code = pattern(3000, 99);
  std::copy(code.begin(), code.end(), program.begin() + 512);
  program.insert(program.end(), cabinet.begin(), cabinet.end());
  return program;
}

inline Bytes zip_of(const std::map<std::string, Bytes>& files) {
  std::vector<archive_testing::ZipMemberSpec> members;
  for (const auto& [name, bytes] : files) members.push_back({name, bytes, true});
  return archive_testing::build_zip(members);
}

}  // namespace synthetic_cd
