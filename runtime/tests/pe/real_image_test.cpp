// The parser against real images built by the mingw-w64 cross compiler at
// build time, checked against what the toolchain's objdump prints for the
// same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pe/loaded_module.h"
#include "pe/pe_image.h"

using pe::ImageExport;
using pe::ImageImport;
using pe::PeImage;

namespace {

std::optional<std::string> fixture_skip_reason() {
#ifdef PE_FIXTURES_MISSING
  return PE_FIXTURES_MISSING;
#else
  return std::nullopt;
#endif
}

std::optional<std::string> objdump_skip_reason() {
#ifdef PE_OBJDUMP_MISSING
  return PE_OBJDUMP_MISSING;
#else
  return fixture_skip_reason();
#endif
}

std::string fixture_path(const std::string& name) {
#ifdef PE_FIXTURE_DIR
  return std::string(PE_FIXTURE_DIR) + "/" + name;
#else
  return name;
#endif
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "can't open " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "can't open " << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::uint32_t hex(const std::string& s) { return static_cast<std::uint32_t>(std::stoul(s, nullptr, 16)); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What `objdump -p` says about an image, in the parser's terms.
struct ObjdumpView {
  std::uint32_t image_base = 0;
  std::uint32_t entry_rva = 0;
  std::uint32_t characteristics = 0;
  std::vector<ImageExport> exports;
  std::vector<ImageImport> imports;
  std::vector<std::uint32_t> relocations;
};

ObjdumpView parse_objdump(const std::string& text) {
  enum class At { kHeaders, kImports, kExportAddresses, kExportNames, kRelocations, kOther };
  static const std::regex characteristics(R"(^Characteristics 0x([0-9a-f]+))");
  static const std::regex entry(R"(^AddressOfEntryPoint\s+([0-9a-f]+))");
  static const std::regex image_base(R"(^ImageBase\s+([0-9a-f]+))");
  static const std::regex descriptor(
      R"(^ [0-9a-f]{8}\s+[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} ([0-9a-f]{8})\s*$)");
  static const std::regex dll_name(R"(^\s*DLL Name: (\S+))");
  static const std::regex import_entry(R"(^\t([0-9a-f]+)\t\s*(\d+)\s+(\S+))");
  static const std::regex export_address(
      R"(^\s*\[\s*(\d+)\] \+base\[\s*(\d+)\] ([0-9a-f]+) (Export|Forwarder) RVA)");
  static const std::regex export_name(R"(^\s*\[\s*(\d+)\] (\S+)\s*$)");
  static const std::regex relocation(R"(^\s*reloc\s+\d+ offset\s+[0-9a-f]+ \[([0-9a-f]+)\] HIGHLOW)");

  ObjdumpView view;
  struct Address {
    std::uint32_t index, ordinal, rva;
  };
  std::vector<Address> addresses;
  std::map<std::uint32_t, std::string> names;  // function index -> first name
  std::string dll;
  std::uint32_t first_thunk = 0, position = 0;

  At at = At::kHeaders;
  std::istringstream lines(text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.starts_with("The Import Tables")) at = At::kImports;
    else if (line.starts_with("The Export Tables")) at = At::kOther;
    else if (line.starts_with("Export Address Table -- ")) at = At::kExportAddresses;
    else if (line.starts_with("[Ordinal/Name Pointer] Table")) at = At::kExportNames;
    else if (line.starts_with("PE File Base Relocations")) at = At::kRelocations;
    else if (line.starts_with("There is ")) at = At::kOther;

    switch (at) {
      case At::kHeaders:
        if (std::regex_search(line, m, characteristics)) view.characteristics = hex(m[1]);
        if (std::regex_search(line, m, entry)) view.entry_rva = hex(m[1]);
        if (std::regex_search(line, m, image_base)) view.image_base = hex(m[1]);
        break;
      case At::kImports:
        if (std::regex_search(line, m, descriptor)) {
          first_thunk = hex(m[1]);
          position = 0;
        } else if (std::regex_search(line, m, dll_name)) {
          dll = lower(m[1]);
        } else if (std::regex_search(line, m, import_entry)) {
          ImageImport x;
          x.dll = dll;
          if (m[3] == "<none>") {
            x.ordinal = static_cast<std::uint16_t>(std::stoul(m[2]));
          } else {
            x.name = m[3];
          }
          x.slot = view.image_base + first_thunk + 4 * position++;
          view.imports.push_back(x);
        }
        break;
      case At::kExportAddresses:
        if (std::regex_search(line, m, export_address) && m[4] == "Export") {
          addresses.push_back({static_cast<std::uint32_t>(std::stoul(m[1])),
                               static_cast<std::uint32_t>(std::stoul(m[2])), hex(m[3])});
        }
        break;
      case At::kExportNames:
        if (std::regex_search(line, m, export_name)) {
          names.emplace(static_cast<std::uint32_t>(std::stoul(m[1])), m[2]);
        }
        break;
      case At::kRelocations:
        if (std::regex_search(line, m, relocation)) view.relocations.push_back(view.image_base + hex(m[1]));
        break;
      case At::kOther:
        break;
    }
  }
  for (const Address& a : addresses) {
    ImageExport x;
    if (auto it = names.find(a.index); it != names.end()) x.name = it->second;
    x.address = view.image_base + a.rva;
    x.ordinal = a.ordinal;
    view.exports.push_back(x);
  }
  return view;
}

void expect_matches_objdump(const std::string& file, const PeImage& image) {
  const ObjdumpView view = parse_objdump(read_text(fixture_path(file + ".objdump")));
  EXPECT_EQ(image.base, view.image_base) << file;
  EXPECT_EQ(image.entry, view.image_base + view.entry_rva) << file;
  EXPECT_EQ(image.is_dll, (view.characteristics & 0x2000) != 0) << file;
  EXPECT_EQ(image.exports, view.exports) << file;
  EXPECT_EQ(image.imports, view.imports) << file;
  EXPECT_EQ(image.relocations, view.relocations) << file;
}

bool has_import(const PeImage& image, const std::string& dll, const std::optional<std::string>& name,
                std::uint16_t ordinal) {
  return std::any_of(image.imports.begin(), image.imports.end(), [&](const ImageImport& x) {
    return x.dll == dll && x.name == name && x.ordinal == ordinal;
  });
}

TEST(RealImages, LibraryMatchesObjdump) {
  if (auto reason = objdump_skip_reason()) GTEST_SKIP() << *reason;
  std::optional<PeImage> image = pe::parse_pe_image(read_bytes(fixture_path("fixture.dll")));
  ASSERT_TRUE(image);
  expect_matches_objdump("fixture.dll", *image);

  // What the .def file asked for: named and ordinal-only exports, and no
  // forwarder (ordinal 8).
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> exports;
  for (const ImageExport& x : image->exports) exports.emplace_back(x.name, x.ordinal);
  const decltype(exports) expected = {
      {"add_numbers", 1}, {"shared_value", 3}, {std::nullopt, 5}, {std::nullopt, 6}};
  EXPECT_EQ(exports, expected);
  EXPECT_TRUE(image->is_dll);
  EXPECT_FALSE(image->relocations.empty());
  EXPECT_TRUE(has_import(*image, "kernel32.dll", "Sleep", 0));
}

TEST(RealImages, ProgramMatchesObjdump) {
  if (auto reason = objdump_skip_reason()) GTEST_SKIP() << *reason;
  std::optional<PeImage> image = pe::parse_pe_image(read_bytes(fixture_path("program.exe")));
  ASSERT_TRUE(image);
  expect_matches_objdump("program.exe", *image);

  EXPECT_FALSE(image->is_dll);
  EXPECT_TRUE(has_import(*image, "kernel32.dll", "Sleep", 0));
  EXPECT_TRUE(has_import(*image, "kernel32.dll", "GetModuleHandleA", 0));
  EXPECT_TRUE(has_import(*image, "fixture.dll", "add_numbers", 0));
  EXPECT_TRUE(has_import(*image, "fixture.dll", "shared_value", 0));
  EXPECT_TRUE(has_import(*image, "fixture.dll", std::nullopt, 5));
}

TEST(RealImages, LibraryRebasedForTheGame) {
  if (auto reason = fixture_skip_reason()) GTEST_SKIP() << *reason;
  const std::vector<std::uint8_t> file = read_bytes(fixture_path("fixture.dll"));
  std::optional<PeImage> original = pe::parse_pe_image(file);
  ASSERT_TRUE(original);
  ASSERT_NE(original->base, 0x11000000u);
  const pe::LoadedModule module = pe::load_module_image("zyra/Fixture.DLL", file, 0x11000000);
  const PeImage& moved = module.image;
  const std::uint32_t delta = 0x11000000 - original->base;

  EXPECT_EQ(module.name, "fixture.dll");
  EXPECT_EQ(moved.base, 0x11000000u);
  EXPECT_EQ(moved.entry, original->entry + delta);
  ASSERT_EQ(moved.bytes.size(), original->bytes.size());
  ASSERT_EQ(moved.relocations.size(), original->relocations.size());

  // Each fixed-up word moved by the delta; every other byte is as it was.
  std::vector<bool> fixed(moved.bytes.size(), false);
  auto word = [](const PeImage& image, std::uint32_t at) {
    const std::uint8_t* p = image.bytes.data() + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  };
  for (std::size_t i = 0; i < moved.relocations.size(); ++i) {
    const std::uint32_t at = original->relocations[i] - original->base;
    ASSERT_EQ(moved.relocations[i], original->relocations[i] + delta);
    ASSERT_LE(at + 4ull, moved.bytes.size());
    EXPECT_EQ(word(moved, at), word(*original, at) + delta) << std::hex << at;
    for (int k = 0; k < 4; ++k) fixed[at + k] = true;
  }
  for (std::size_t i = 0; i < moved.bytes.size(); ++i) {
    if (!fixed[i]) {
      ASSERT_EQ(moved.bytes[i], original->bytes[i]) << std::hex << i;
    }
  }
  for (std::size_t i = 0; i < moved.exports.size(); ++i) {
    EXPECT_EQ(moved.exports[i].address, original->exports[i].address + delta);
  }
  for (std::size_t i = 0; i < moved.imports.size(); ++i) {
    EXPECT_EQ(moved.imports[i].slot, original->imports[i].slot + delta);
  }
}

}  // namespace
