// The folder listing command: a folder of the disk listed the way a command
// shell lists it, filtered by attribute bits and sorted by up to five keys.
// It starts in the file-system shell's folder and leaves the process's
// working folder and drive as it found them.
#include "engine/files/file_system_internal.h"
#include "engine/common/image_data.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"
#include "shared/crt/find.h"
#include "shared/crt/folders.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

// The command's state.
const GlobalI32 kKeyCount{0x6594a0};
constexpr Address kKeyReversed = 0x659ba4;  // i32[5]
constexpr Address kKeyRoutines = 0x659bb8;  // u32[5]
const GlobalU32 kRequiredBits{0x6595a8};
const GlobalU32 kExcludedBits{0x659700};
constexpr i32 kMostKeys = 5;

// Option characters are classified through tables of the engine image; the
// targets say what each class does.
constexpr Address kOptionClasses = 0x431b14, kOptionTargets = 0x431b08;
constexpr Address kAttributeClasses = 0x431960, kAttributeTargets = 0x431944;
constexpr Address kOrderClasses = 0x431a70, kOrderTargets = 0x431a54;
constexpr Address kTargetOrderOption = 0x431adf, kTargetAttributeOption = 0x431af1;
constexpr Address kTargetNegation = 0x43190f;
constexpr std::pair<Address, u32> kAttributeBitTargets[] = {
    {0x4318c8, 16}, {0x4318f3, 1}, {0x4318fa, 2}, {0x431901, 32}, {0x431908, 4}};
constexpr Address kTargetReverse = 0x431a4c;
constexpr std::pair<Address, Address> kKeyTargets[] = {
    {0x4319ef, 0x431710}, {0x431a30, 0x431730}, {0x431a37, 0x431750}, {0x431a3e, 0x4317d0}, {0x431a45, 0x4317f0}};

constexpr Address kTextUsage = 0x4e52c0;
constexpr Address kTextCannotUse = 0x4e56e8;      // (pattern, error text)
constexpr Address kTextFolderSeparator = 0x4e56e4;
constexpr Address kTextListingOf = 0x4e56cc;      // (folder)
constexpr Address kTextNothingFound = 0x4e5660;
constexpr Address kTextDateFormat = 0x4e56b0;
constexpr Address kTextFolderMark = 0x4e56a4;
constexpr Address kTextFolderColumn = 0x4e56a8;   // (folder mark)
constexpr Address kTextSmallSize = 0x4e5694;      // (double)
constexpr Address kTextLargeSize = 0x4e569c;      // (double)
constexpr Address kTextNameColumn = 0x4e568c;     // (name)
constexpr Address kTextSummary = 0x4e5670;        // (count, total size)
const ImageF64 kSmallSizeFactor{kWarpPositionD};
const ImageF64 kLargeSizeFactor{0x4d5750};

constexpr u32 kFolderBit = 16;
constexpr u32 kPathSize = 260;
constexpr u32 kLineSize = 1024;
constexpr u32 kPrintAfter = 512;
constexpr u32 kScratchSize = 512;
constexpr u32 kLargeFile = 0x100000;

using crt::FindRecord;
constexpr u32 kFoundSize = 280;  // a _finddata_t record

// The target a character's class sends it to; 0 outside the table's range.
Address target_of(const Machine& m, Address classes, Address targets, i32 index, i32 last) {
  if (index < 0 || index > last) return 0;
  return m.u32(targets + 4 * u32(m.u8(classes + u32(index))));
}

bool passes_filter(const Machine& m, u32 attributes) {
  const u32 required = kRequiredBits(m);
  return (attributes & required) == required && (attributes & kExcludedBits(m)) == 0;
}

i32 upper_case(i32 c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

Ptr error_text(Machine& m) { return crt::strerror(m, kCrt, crt::error_number(m, kCrt)); }

void append(Machine& m, Ptr line, Ptr piece) {
  crt::write_text(m, line + crt::text_length(m, line), crt::read_text(m, piece), true);
}

}  // namespace

GUEST_CDECL(0x431870, vfs_dir_usage, void, ()) { engine_print(m, self, kTextUsage); }

GUEST_CDECL(0x431710, vfs_dir_compare_name, i32, (Ptr a, Ptr b)) {
  return call(m, crt_stricmp, FindRecord::name.at(a), FindRecord::name.at(b));
}

GUEST_CDECL(0x431730, vfs_dir_compare_size, i32, (Ptr a, Ptr b)) {
  return i32(get(m, a, FindRecord::size) - get(m, b, FindRecord::size));
}

GUEST_CDECL(0x431750, vfs_dir_compare_extension, i32, (Ptr a, Ptr b)) {
  StackBuffer first(m, 8), second(m, 8);
  crt::write_text(m, first, crt::read_text(m, call(m, path_extension, FindRecord::name.at(a)), 7), true);
  crt::write_text(m, second, crt::read_text(m, call(m, path_extension, FindRecord::name.at(b)), 7), true);
  return call(m, crt_stricmp, Ptr(first), Ptr(second));
}

GUEST_CDECL(0x4317d0, vfs_dir_compare_date, i32, (Ptr a, Ptr b)) {
  return get(m, a, FindRecord::write_time) - get(m, b, FindRecord::write_time);
}

GUEST_CDECL(0x4317f0, vfs_dir_compare_folders, i32, (Ptr a, Ptr b)) {
  const bool folder_a = (get(m, a, FindRecord::attributes) & kFolderBit) != 0;
  const bool folder_b = (get(m, b, FindRecord::attributes) & kFolderBit) != 0;
  if (folder_a == folder_b) return 0;
  return folder_a ? 1 : -1;
}

GUEST_CDECL(0x431820, vfs_dir_compare, i32, (Ptr a, Ptr b)) {
  const i32 keys = std::clamp(kKeyCount(m), 0, kMostKeys);
  for (i32 k = 0; k < keys; ++k) {
    const i32 r = call_address<Cdecl, i32>(m, m.u32(kKeyRoutines + 4 * u32(k)), a, b);
    if (r != 0) return m.i32(kKeyReversed + 4 * u32(k)) != 0 ? -r : r;
  }
  return 0;
}

GUEST_CDECL(0x431880, vfs_dir_parse_attributes, void, (Ptr text)) {
  u32 required = 0, excluded = 0;
  bool negate = false;
  for (Ptr p = text; m.u8(p) != 0; ++p) {
    const Address target = target_of(m, kAttributeClasses, kAttributeTargets, i32(m.i8(p)) - 45, 70);
    if (target == kTargetNegation) {
      negate = true;
      continue;
    }
    for (const auto& [bit_target, bit] : kAttributeBitTargets) {
      if (target != bit_target) continue;
      if (negate) {
        excluded |= bit;
        required &= ~bit;
      } else {
        required |= bit;
        excluded &= ~bit;
      }
      negate = false;
    }
  }
  kRequiredBits.set(m, required);
  kExcludedBits.set(m, excluded);
}

GUEST_CDECL(0x4319b0, vfs_dir_parse_order, void, (Ptr text)) {
  bool reverse = false;
  for (Ptr p = text; m.u8(p) != 0; ++p) {
    const Address target = target_of(m, kOrderClasses, kOrderTargets, i32(m.i8(p)) - 45, 70);
    if (target == kTargetReverse) {
      reverse = true;
      continue;
    }
    for (const auto& [key_target, routine] : kKeyTargets) {
      if (target != key_target) continue;
      const i32 keys = std::clamp(kKeyCount(m), 0, kMostKeys);
      for (i32 k = 0; k < keys; ++k)
        if (m.u32(kKeyRoutines + 4 * u32(k)) == routine) return;  // a key named twice ends the option
      if (keys == kMostKeys) return;
      m.set_u32(kKeyRoutines + 4 * u32(keys), routine);
      m.set_i32(kKeyReversed + 4 * u32(keys), reverse ? 1 : 0);
      kKeyCount.set(m, keys + 1);
      reverse = false;
    }
  }
}

GUEST_CDECL(0x431ac0, vfs_dir_parse_option, i32, (Ptr text)) {
  const Address target = target_of(m, kOptionClasses, kOptionTargets, i32(m.i8(text + 1)) - 65, 46);
  if (target == kTargetOrderOption) {
    call(m, vfs_dir_parse_order, text);
    return 1;
  }
  if (target == kTargetAttributeOption) {
    call(m, vfs_dir_parse_attributes, text);
    return 1;
  }
  return 0;
}

GUEST_CDECL(0x431cd0, vfs_dir_command, void, ()) {
  kKeyCount.set(m, 0);
  kExcludedBits.set(m, 2 | 4);  // hidden and system entries
  kRequiredBits.set(m, 0);
  StackBuffer pattern_buffer(m, kPathSize);
  m.set_u8(pattern_buffer, 0);
  Ptr pattern = pattern_buffer;

  const i32 count = routines::call_routine<i32>(m, self, kCommandArgumentCount);
  for (i32 i = 1; i < count; ++i) {
    const Ptr argument = routines::call_routine(m, self, core::kCommandArgument, i);
    const u8 first = m.u8(argument);
    if (first == '/' || first == '-') {
      if (call(m, vfs_dir_parse_option, argument) == 0) {
        call(m, vfs_dir_usage);
        return;
      }
    } else {
      // The last word wins; one that does not fit names nothing.
      crt::write_text(m, pattern, crt::read_text(m, argument, kPathSize - 1), true);
    }
  }

  const i32 saved_drive = crt::getdrive(m);
  const bool drive_given = crt::text_length(m, pattern) >= 2 && m.u8(pattern + 1) == ':';
  if (drive_given) {
    if (crt::chdrive(m, kCrt, upper_case(m.i8(pattern)) - 64) != 0) {
      engine_print(m, self, kTextCannotUse, pattern, error_text(m));
      return;
    }
    pattern += 2;
  }

  StackBuffer saved_folder(m, kPathSize), folder_part(m, kPathSize), shown(m, kPathSize);
  for (u32 i = 0; i < kPathSize; ++i) m.set_u8(saved_folder + i, 0);
  crt::getcwd(m, kCrt, saved_folder, i32(kPathSize));
  Ptr records = 0;
  i32 search = -1;
  auto finish = [&] {
    if (search != -1) crt::findclose(m, search);
    crt::chdir(m, kCrt, saved_folder);
    crt::chdrive(m, kCrt, saved_drive);
    if (records != 0) call(m, tagmem_free, records);
  };
  if (!drive_given) crt::chdir(m, kCrt, cvar_text(m, kCvarShellFolder));

  for (u32 i = 0; i < kPathSize; ++i) m.set_u8(folder_part + i, 0);
  const Ptr file_part = call(m, path_file_part, pattern);
  if (file_part != pattern) crt::strncpy(m, folder_part, pattern, file_part - pattern - 1);
  pattern = file_part;
  if (crt::same_text(m, pattern, kTextParentFolder) || crt::same_text(m, pattern, kTextCurrentFolder)) {
    append(m, folder_part, pattern);
    append(m, folder_part, kTextFolderSeparator);
    pattern = kTextAllFiles;
  }
  if (m.u8(folder_part) != 0 && crt::chdir(m, kCrt, folder_part) != 0) {
    engine_print(m, self, kTextShellMessage, error_text(m));
    finish();
    return;
  }
  if (m.u8(pattern) == 0) pattern = kTextAllFiles;

  StackBuffer found(m, kFoundSize);
  if (crt::strchr(m, pattern, '*') == 0 && crt::strchr(m, pattern, '?') == 0) {
    const i32 single = crt::findfirst(m, pattern, found);
    if (single != -1) {
      crt::findclose(m, single);
      if ((get(m, found, FindRecord::attributes) & kFolderBit) != 0) {
        if (crt::chdir(m, kCrt, pattern) != 0) {
          engine_print(m, self, kTextShellMessage, error_text(m));
          finish();
          return;
        }
        pattern = kTextAllFiles;
      }
    }
  }

  for (u32 i = 0; i < kPathSize; ++i) m.set_u8(shown + i, 0);
  crt::strncpy(m, shown, routines::call_routine(m, self, routines::kSysCurrentDirectory), kPathSize);
  m.set_u8(shown + kPathSize - 1, 0);
  engine_print(m, self, kTextListingOf, Ptr(shown));

  // First pass: how many entries and how large.
  i32 total_count = 0;
  u32 total_size = 0;
  const i32 counting = crt::findfirst(m, pattern, found);
  if (counting != -1) {
    do {
      if (!passes_filter(m, get(m, found, FindRecord::attributes))) continue;
      ++total_count;
      total_size += get(m, found, FindRecord::size);
    } while (crt::findnext(m, counting, found) == 0);
    crt::findclose(m, counting);
  }
  if (counting == -1 || total_count == 0) {
    engine_print(m, self, kTextNothingFound);
    finish();
    return;
  }

  // Second pass: the records themselves, straight into their slots.
  records = call(m, tagmem_alloc_zeroed, total_count * i32(kFoundSize));
  i32 stored = 0;
  search = crt::findfirst(m, pattern, records);
  if (search == -1) {
    engine_print(m, self, kTextCannotUse, pattern, error_text(m));
    finish();
    return;
  }
  for (;;) {
    const Ptr slot = records + kFoundSize * u32(stored);
    if (passes_filter(m, get(m, slot, FindRecord::attributes))) ++stored;
    if (stored == total_count) break;
    if (crt::findnext(m, search, records + kFoundSize * u32(stored)) != 0) break;
  }

  // Entries that vanished between the passes are not printed.
  if (kKeyCount(m) != 0) call(m, crt_qsort, records, u32(stored), kFoundSize, Ptr{vfs_dir_compare().address});
  StackBuffer line(m, kLineSize), piece(m, kScratchSize);
  m.set_u8(line, 0);
  for (i32 i = 0; i < stored; ++i) {
    const Ptr record = records + kFoundSize * u32(i);
    m.set_u8(piece, 0);
    format_write_time(m, self, piece, kTextDateFormat, FindRecord::write_time.at(record));
    append(m, line, piece);
    const u32 size = get(m, record, FindRecord::size);
    if ((get(m, record, FindRecord::attributes) & kFolderBit) != 0) {
      call(m, crt_sprintf, Ptr(piece), Ptr{kTextFolderColumn}, Ptr{kTextFolderMark});
    } else if (size <= kLargeFile) {
      call(m, crt_sprintf, Ptr(piece), Ptr{kTextSmallSize}, double(size) * kSmallSizeFactor(m));
    } else {
      call(m, crt_sprintf, Ptr(piece), Ptr{kTextLargeSize}, double(size) * kLargeSizeFactor(m));
    }
    append(m, line, piece);
    call(m, crt_sprintf, Ptr(piece), Ptr{kTextNameColumn}, FindRecord::name.at(record));
    append(m, line, piece);
    append(m, line, kTextLineEnd);
    if (crt::text_length(m, line) > kPrintAfter) {
      engine_print(m, self, kTextStringFormat, Ptr(line));
      m.set_u8(line, 0);
    }
  }
  call(m, crt_sprintf, Ptr(piece), Ptr{kTextSummary}, total_count, total_size);
  append(m, line, piece);
  engine_print(m, self, kTextStringFormat, Ptr(line));
  finish();
}

}  // namespace engine
