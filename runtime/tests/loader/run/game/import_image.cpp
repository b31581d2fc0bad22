#include "import_image.h"

#include <string>

#include "pe/pe_builder.h"
#include "sys/fatal.h"

namespace test_game {

std::vector<std::uint8_t> image_with_imports(std::span<const ImportedLibrary> libraries, const ImportLayout& layout) {
  using u32 = std::uint32_t;
  pe_test::PeBuilder b(layout.size, layout.base);
  b.pe16(0x16, 0x0102);  // an executable, not a DLL
  b.directory(pe_test::PeBuilder::kImport, layout.descriptors, static_cast<u32>((libraries.size() + 1) * 20));
  u32 descriptor = layout.descriptors, entry = 0, name = layout.names;
  for (const ImportedLibrary& library : libraries) {
    // OriginalFirstThunk, Name and FirstThunk.
    b.u32(descriptor, layout.lookup + entry).u32(descriptor + 12, name).u32(descriptor + 16, layout.slots + entry);
    b.str(name, std::string(library.dll));
    name += static_cast<u32>(library.dll.size() + 2) & ~1u;
    for (std::string_view function : library.functions) {
      b.u32(layout.lookup + entry, name).u32(layout.slots + entry, name);
      b.hint_name(name, 0, std::string(function));
      name += static_cast<u32>(function.size() + 4) & ~1u;
      entry += 4;
    }
    entry += 4;  // a zero closes the library's tables
    descriptor += 20;
  }
  return b.bytes;
}

std::uint32_t import_slot(std::span<const ImportedLibrary> libraries, std::string_view function,
                          const ImportLayout& layout) {
  std::uint32_t at = layout.base + layout.slots;
  for (const ImportedLibrary& library : libraries) {
    for (std::string_view f : library.functions) {
      if (f == function) return at;
      at += 4;
    }
    at += 4;  // the library's closing zero
  }
  sys::fatal_error("the test engine imports no " + std::string(function));
}

}  // namespace test_game
