// Test-side disc image makers: a sector wrapper that turns an ISO into the
// raw forms of a CD image (BIN/CUE in Mode 1, Mode 2 and 2,336-byte
// sectors, CCD/IMG, MDF), a small ISO 9660 writer for damaged and hostile
// file systems the mastering tools would never write, and a plain mastering
// of a tree of files on top of it for tests that run where no mastering
// tool does (under wine).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace disc_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, Bytes(text.begin(), text.end()));
}

// --- the sector wrapper ------------------------------------------------------

enum class SectorForm {
  Mode1,       // 2,352 bytes: sync, header, data, EDC, zero, ECC
  Mode2Form1,  // 2,352 bytes: sync, header, subheader, data, EDC, ECC
  Mode2Bare,   // 2,336 bytes: the Mode 2 Form 1 sector without sync and header
};

// The EDC of CD sectors: a CRC with the polynomial 0xD8018001, bit-reversed.
inline std::uint32_t cd_edc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t edc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    edc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0);
  }
  return edc;
}

inline std::uint8_t bcd(unsigned value) { return static_cast<std::uint8_t>(value / 10 * 16 + value % 10); }

// One raw sector around 2,048 bytes of user data at logical block `lba`.
// The ECC bytes are left zero: no reader here corrects errors.
inline Bytes raw_sector(const std::uint8_t* data, std::uint32_t lba, SectorForm form, bool last) {
  Bytes sector(2352, 0);
  std::memset(sector.data() + 1, 0xFF, 10);  // sync: 00, ten FF, 00
  const std::uint32_t address = lba + 150;   // two seconds of lead-in
  sector[12] = bcd(address / (75 * 60));
  sector[13] = bcd(address / 75 % 60);
  sector[14] = bcd(address % 75);
  std::uint32_t edc;
  std::size_t edc_at;
  if (form == SectorForm::Mode1) {
    sector[15] = 1;
    std::memcpy(sector.data() + 16, data, 2048);
    edc = cd_edc(sector.data(), 2064);
    edc_at = 2064;
  } else {
    sector[15] = 2;
    const std::uint8_t submode = static_cast<std::uint8_t>(0x08 | (last ? 0x81 : 0));  // data; end of record and file
    const std::uint8_t subheader[8] = {0, 0, submode, 0, 0, 0, submode, 0};
    std::memcpy(sector.data() + 16, subheader, 8);
    std::memcpy(sector.data() + 24, data, 2048);
    edc = cd_edc(sector.data() + 16, 2056);
    edc_at = 2072;
  }
  for (int i = 0; i < 4; ++i) sector[edc_at + i] = static_cast<std::uint8_t>(edc >> (8 * i));
  if (form == SectorForm::Mode2Bare) sector.erase(sector.begin(), sector.begin() + 16);
  return sector;
}

inline Bytes wrap_sectors(const Bytes& iso, SectorForm form) {
  Bytes out;
  const std::size_t sectors = iso.size() / 2048;
  for (std::size_t n = 0; n < sectors; ++n) {
    const Bytes sector = raw_sector(iso.data() + n * 2048, static_cast<std::uint32_t>(n), form, n + 1 == sectors);
    out.insert(out.end(), sector.begin(), sector.end());
  }
  return out;
}

inline const char* cue_track_mode(SectorForm form) {
  switch (form) {
    case SectorForm::Mode1: return "MODE1/2352";
    case SectorForm::Mode2Form1: return "MODE2/2352";
    case SectorForm::Mode2Bare: return "MODE2/2336";
  }
  return "";
}

// A cue sheet with Windows line ends, naming its data file in quotes.
inline std::string cue_sheet(const std::string& data_file, SectorForm form) {
  return "REM made by the disc tests\r\nFILE \"" + data_file + "\" BINARY\r\n  TRACK 01 " + cue_track_mode(form) +
         "\r\n    INDEX 01 00:00:00\r\n";
}

// The CloneCD control file of a one-track data disc of `sectors` sectors.
inline std::string ccd_control_file(std::size_t sectors) {
  return "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
         "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n"
         "[Entry 0]\r\nSession=1\r\nPoint=0xa2\r\nPLBA=" +
         std::to_string(sectors) + "\r\n";
}

// The image forms the tests open, each made in `folder` from an ISO.
enum class ImageForm { Iso, CueMode1, CueMode2, CueMode2Bare, CcdImg, Mdf };

struct MadeImage {
  std::filesystem::path open_path;  // what the user picks
  std::filesystem::path data_path;  // where the sectors are
  std::uint32_t sector_size;
  std::uint32_t data_offset;
};

inline MadeImage make_image(const Bytes& iso, ImageForm form, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  switch (form) {
    case ImageForm::Iso:
      write_bytes(folder / "game.iso", iso);
      return {folder / "game.iso", folder / "game.iso", 2048, 0};
    case ImageForm::CueMode1:
    case ImageForm::CueMode2:
    case ImageForm::CueMode2Bare: {
      const SectorForm sectors = form == ImageForm::CueMode1   ? SectorForm::Mode1
                                 : form == ImageForm::CueMode2 ? SectorForm::Mode2Form1
                                                               : SectorForm::Mode2Bare;
      // A name with a space, as cue sheets often have.
      write_bytes(folder / "Game Disc.bin", wrap_sectors(iso, sectors));
      write_text(folder / "game.cue", cue_sheet("Game Disc.bin", sectors));
      const std::uint32_t size = sectors == SectorForm::Mode2Bare ? 2336 : 2352;
      const std::uint32_t offset = sectors == SectorForm::Mode1 ? 16 : sectors == SectorForm::Mode2Form1 ? 24 : 8;
      return {folder / "game.cue", folder / "Game Disc.bin", size, offset};
    }
    case ImageForm::CcdImg:
      write_bytes(folder / "game.img", wrap_sectors(iso, SectorForm::Mode1));
      write_text(folder / "game.ccd", ccd_control_file(iso.size() / 2048));
      return {folder / "game.ccd", folder / "game.img", 2352, 16};
    case ImageForm::Mdf:
      write_bytes(folder / "game.mdf", wrap_sectors(iso, SectorForm::Mode1));
      return {folder / "game.mdf", folder / "game.mdf", 2352, 16};
  }
  return {};
}

inline const char* form_name(ImageForm form) {
  switch (form) {
    case ImageForm::Iso: return "ISO";
    case ImageForm::CueMode1: return "BIN/CUE Mode 1";
    case ImageForm::CueMode2: return "BIN/CUE Mode 2";
    case ImageForm::CueMode2Bare: return "BIN/CUE Mode 2 2336";
    case ImageForm::CcdImg: return "CCD/IMG";
    case ImageForm::Mdf: return "MDF";
  }
  return "";
}

// --- a small ISO 9660 writer -------------------------------------------------

struct IsoRecord {
  std::string identifier;
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  bool folder = false;
  std::uint8_t extended_attributes = 0;
};

inline void put_u32_both(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    at[7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

inline Bytes directory_record(const IsoRecord& record) {
  const std::size_t id = record.identifier.size();
  Bytes bytes(33 + id + (id % 2 == 0 ? 1 : 0), 0);
  bytes[0] = static_cast<std::uint8_t>(bytes.size());
  bytes[1] = record.extended_attributes;
  put_u32_both(bytes.data() + 2, record.extent);
  put_u32_both(bytes.data() + 10, record.size);
  bytes[25] = record.folder ? 2 : 0;
  bytes[28] = 1;  // volume sequence number
  bytes[32] = static_cast<std::uint8_t>(id);
  std::memcpy(bytes.data() + 33, record.identifier.data(), id);
  return bytes;
}

// Sectors of 2,048 bytes with a primary volume descriptor at sector 16.
class IsoWriter {
 public:
  explicit IsoWriter(std::size_t sectors = 24) : image_(sectors * 2048, 0) {
    std::uint8_t* descriptor = sector(16);
    descriptor[0] = 1;
    std::memcpy(descriptor + 1, "CD001", 5);
    descriptor[6] = 1;
    std::uint8_t* terminator = sector(17);
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
  }

  std::uint8_t* sector(std::size_t n) {
    if (image_.size() < (n + 1) * 2048) image_.resize((n + 1) * 2048, 0);
    return image_.data() + n * 2048;
  }

  void set_root(std::uint32_t extent, std::uint32_t size, std::uint8_t extended_attributes = 0) {
    const Bytes root = directory_record({std::string(1, '\0'), extent, size, true, extended_attributes});
    std::memcpy(sector(16) + 156, root.data(), 34);
  }

  // A directory at `extent` holding "." (pointing at itself), ".." and the
  // records; a record never crosses a sector boundary. Returns its size.
  std::uint32_t put_directory(std::uint32_t extent, std::uint32_t parent, const std::vector<IsoRecord>& records) {
    std::vector<Bytes> all;
    all.push_back(directory_record({std::string(1, '\0'), extent, 0, true}));
    all.push_back(directory_record({std::string(1, '\1'), parent, 0, true}));
    for (const IsoRecord& record : records) all.push_back(directory_record(record));
    Bytes bytes;
    for (const Bytes& record : all) {
      if (bytes.size() / 2048 != (bytes.size() + record.size() - 1) / 2048) bytes.resize((bytes.size() / 2048 + 1) * 2048, 0);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const std::uint32_t size = static_cast<std::uint32_t>((bytes.size() + 2047) / 2048 * 2048);
    put_bytes(extent, bytes);
    // "." carries the directory's own size.
    put_u32_both(sector(extent) + 10, size);
    return size;
  }

  void put_bytes(std::uint32_t extent, const Bytes& bytes) {
    if (bytes.empty()) return;
    sector(extent + (bytes.size() - 1) / 2048);  // makes room
    std::memcpy(sector(extent), bytes.data(), bytes.size());
  }

  const Bytes& image() const { return image_; }

 private:
  Bytes image_;
};

// --- mastering a tree of files ------------------------------------------------

// The size a directory of these records takes (as IsoWriter lays it out).
inline std::uint32_t directory_size(const std::vector<IsoRecord>& records) {
  std::size_t bytes = 34 + 34;  // "." and ".."
  for (const IsoRecord& record : records) {
    const std::size_t size = directory_record(record).size();
    if (bytes / 2048 != (bytes + size - 1) / 2048) bytes = (bytes / 2048 + 1) * 2048;
    bytes += size;
  }
  return static_cast<std::uint32_t>((bytes + 2047) / 2048 * 2048);
}

// An ISO image holding `files` ("/"-separated paths, written as given, each
// file with the version ";1"); folders are made from the paths.
inline Bytes master_iso(const std::map<std::string, Bytes>& files) {
  struct Folder {
    std::map<std::string, std::string> folders;  // name -> full path
    std::vector<std::pair<std::string, const Bytes*>> files;
    std::uint32_t extent = 0, size = 0, parent = 0;
  };
  std::map<std::string, Folder> folders;  // by path, "" for the root
  folders[""];
  for (const auto& [path, bytes] : files) {
    std::string parent;
    std::size_t at = 0;
    for (std::size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1) {
      const std::string name = path.substr(at, slash - at);
      const std::string full = parent.empty() ? name : parent + "/" + name;
      folders[parent].folders[name] = full;
      folders[full];
      parent = full;
    }
    folders[parent].files.emplace_back(path.substr(at), &bytes);
  }
  auto records_of = [&](const Folder& folder) {
    std::vector<IsoRecord> records;
    for (const auto& [name, full] : folder.folders)
      records.push_back({name, folders[full].extent, folders[full].size, true});
    return records;
  };
  // Folder sizes first (they don't depend on extents), then extents.
  std::uint32_t next = 18;
  for (auto& [path, folder] : folders) {
    std::vector<IsoRecord> records = records_of(folder);
    for (const auto& [name, bytes] : folder.files) records.push_back({name + ";1", 0, 0, false});
    folder.size = directory_size(records);
    folder.extent = next;
    next += folder.size / 2048;
  }
  IsoWriter writer(next);
  std::map<const Bytes*, std::uint32_t> file_extents;
  for (auto& [path, folder] : folders)
    for (const auto& [name, bytes] : folder.files) {
      file_extents[bytes] = next;
      writer.put_bytes(next, *bytes);
      next += static_cast<std::uint32_t>((bytes->size() + 2047) / 2048);
    }
  for (auto& [path, folder] : folders) {
    const std::size_t slash = path.rfind('/');
    const std::string parent = path.empty() ? "" : slash == std::string::npos ? "" : path.substr(0, slash);
    std::vector<IsoRecord> records = records_of(folder);
    for (const auto& [name, bytes] : folder.files)
      records.push_back({name + ";1", file_extents[bytes], static_cast<std::uint32_t>(bytes->size()), false});
    writer.put_directory(folder.extent, folders[parent].extent, records);
  }
  writer.set_root(folders[""].extent, folders[""].size);
  writer.sector(next == 0 ? 0 : next - 1);  // the image reaches its last file's sector
  Bytes image = writer.image();
  image.resize(std::max<std::size_t>(image.size(), std::size_t(next) * 2048), 0);
  put_u32_both(image.data() + 16 * 2048 + 80, static_cast<std::uint32_t>(image.size() / 2048));
  image[16 * 2048 + 128] = 0x00, image[16 * 2048 + 129] = 0x08;  // 2,048-byte blocks, both byte orders
  image[16 * 2048 + 130] = 0x08, image[16 * 2048 + 131] = 0x00;
  return image;
}

}  // namespace disc_test
