// The UK patch given as one file (a cabinet, a program file or a zip
// archive, nested once): the setup found in it and the records of its
// header, taken out of its volumes.
#include <cstdint>

#include "host/cd_install/cd_install.h"
#include "loader/game_table.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const host::PatchSetupSearch found = host::find_patch_setup_in_bytes({data, size});
  const auto* setup = std::get_if<host::PatchSetup>(&found);
  if (!setup) return 0;
  fuzz::check(setup->cabinets.size() == host::kCabinetVolumes, "a setup without its eight volume slots");
  fuzz::check(setup->header.size() <= host::kInstallReadLimit, "a header past the read limit");
  for (const host::Bytes& volume : setup->cabinets)
    fuzz::check(volume.size() <= host::kInstallReadLimit, "a volume past the read limit");

  auto records = disc::setup_read_header(setup->header);
  auto* files = std::get_if<std::vector<disc::SetupFileEntry>>(&records);
  if (!files) return 0;
  static constexpr loader::ModuleFileEntry kModule{"zyra2.exe", "00", "", 0x400000};
  for (const disc::SetupFileEntry& record : *files)
    fuzz::check(!host::patch_module_data(setup->cabinets, kModule, record),
                "bytes accepted for a digest no data has");
  return 0;
}
