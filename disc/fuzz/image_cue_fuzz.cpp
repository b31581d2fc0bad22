// Cue sheets: the input is the sheet, a NUL, then the data file's image
// (2,048-byte sectors) from sector 16 on. Both are written to a folder and
// the sheet is opened as the user would open it.
#include "image_fuzz_support.h"
#include "sys/utf8.h"

namespace {

// A name that stays beside the sheet and is not the sheet's own; others are
// not written nor opened.
bool is_plain_name(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name[0] != '.' && name.size() < 100 &&
         name != "game.cue";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string sheet = input.text_until('\0');
  const auto name = disc::cue_sheet_data_file(sheet);
  if (name) {
    fuzz::check(fuzz::is_valid_utf8(*name), "the data file's name is not UTF-8");
    fuzz::check(name->find('"') == std::string::npos && name->find('\n') == std::string::npos,
                "the data file's name runs past its quotes or its line");
    fuzz::check(sheet.find("FILE") != std::string::npos, "a data file named without a FILE line");
  }
  if (!name || !is_plain_name(*name)) return 0;

  const std::filesystem::path folder = fuzz::fresh_folder("cue");
  fuzz::write_file(folder / "game.cue", sheet);
  const fuzz::Bytes image = fuzz::after_empty_sectors(2048, data + (size - input.left()), input.left());
  fuzz::write_file(folder / disc::path_of(*name), image);
  fuzz::check(disc::disc_data_file(folder / "game.cue").filename().u8string() ==
                  std::u8string(name->begin(), name->end()),
              "the sheet's data file is not the one it names");
  auto opened = disc::disc_open_image(folder / "game.cue");
  if (auto* disc_image = std::get_if<disc::DiscImage>(&opened)) {
    fuzz::check_layout(*disc_image, image);
    fuzz::check_image(*disc_image);
  } else {
    fuzz::check(!fuzz::layout_of(image), "a volume descriptor was not seen");
  }
  return 0;
}
