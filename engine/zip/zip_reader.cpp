// The engine's zip archive reader over the C runtime's streams.
#include <algorithm>

#include "engine/common/engine_routines.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/crt/crt.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace routines;

namespace {

constexpr u32 kEndRecordSignature = 0x06054b50u;
constexpr u32 kCentralHeaderSignature = 0x02014b50u;
constexpr u32 kLocalHeaderSignature = 0x04034b50u;
constexpr u32 kCentralHeaderSize = 46;
constexpr u32 kLocalHeaderSize = 30;
constexpr u32 kEndSearchLimit = 0xffff;
constexpr u32 kEndSearchWindow = 1028;
constexpr u32 kSeekScratchSize = 32000;
constexpr i32 kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2;

const Literal kReadBinary{"rb"};
const Literal kZlibVersion{"1.1.3"};

bool read_block(Machine& m, Ptr stream, Ptr into, u32 length) {
  return crt::fread(m, kCrt, into, length, 1, stream) == 1;
}

bool seek(Machine& m, Ptr stream, u32 position, i32 origin = kSeekSet) {
  return crt::fseek(m, kCrt, stream, i32(position), origin) == 0;
}

// Reads archive fields in order into guest words; a field that can't be
// read makes the result -1 and the reads go on.
class FieldReader {
 public:
  FieldReader(Machine& m, Address caller, Ptr stream, i32& result)
      : m_(m), caller_(caller), stream_(stream), result_(result), word_(m, 4) {}
  void u16_into(Ptr word) { note(call_direct(m_, caller_, zip_read_u16, stream_, word)); }
  void u32_into(Ptr word) { note(call_direct(m_, caller_, zip_read_u32, stream_, word)); }
  // A field read into scratch; `ok` says whether it was read whole.
  guest::u32 u16(bool* ok = nullptr) { return read(call_direct(m_, caller_, zip_read_u16, stream_, Ptr(word_)), ok); }
  guest::u32 u32(bool* ok = nullptr) { return read(call_direct(m_, caller_, zip_read_u32, stream_, Ptr(word_)), ok); }

 private:
  void note(i32 read) {
    if (read != 0) result_ = kZipStreamError;
  }
  guest::u32 read(i32 status, bool* ok) {
    note(status);
    if (ok) *ok = status == 0;
    return m_.u32(word_);
  }
  Machine& m_;
  Address caller_;
  Ptr stream_;
  i32& result_;
  StackBuffer word_;
};

Ptr entry_of(Ptr handle) { return ZipArchiveRecord::entry.at(handle); }
u32 entry_field(const Machine& m, Ptr handle, auto field) { return get(m, entry_of(handle), field); }

Ptr allocate(Machine& m, Address caller, u32 size) { return call_dispatched(m, caller, tagmem_alloc_zeroed, i32(size)); }
void release(Machine& m, Address caller, Ptr block) { call_dispatched(m, caller, tagmem_free, block); }

// Reads one variable part of a central header into `buffer` (size bytes)
// after the pending skip: a terminator behind it when it fits, when asked.
void read_variable_part(Machine& m, Ptr stream, u32 length, Ptr buffer, u32 size, bool terminate, bool skip_first,
                        u32& skip, i32& result) {
  if (result != kZipOk) return;
  if (buffer == 0) {
    skip += length;
    return;
  }
  u32 wanted = std::min(length, size);
  if (terminate && length < size) {
    m.set_u8(buffer + length, 0);
    wanted = length;
  }
  if (skip_first && skip != 0) {
    if (seek(m, stream, skip, kSeekCurrent))
      skip = 0;
    else
      result = kZipStreamError;
  }
  if (length > 0 && size > 0 && !read_block(m, stream, buffer, wanted)) result = kZipStreamError;
  skip += length - wanted;
}

}  // namespace

GUEST_CDECL(0x453610, zip_read_u16, i32, (Ptr stream, Ptr word)) {
  StackBuffer raw(m, 4);
  m.set_u32(raw, 0);
  const bool whole = read_block(m, stream, raw, 2);
  m.set_u32(word, u16(call_routine<u32>(m, self, kByteorderLe16, u32(m.u16(raw)))));
  return whole ? 0 : kZipStreamError;
}

GUEST_CDECL(0x453640, zip_read_u32, i32, (Ptr stream, Ptr word)) {
  StackBuffer raw(m, 4);
  m.set_u32(raw, 0);
  const bool whole = read_block(m, stream, raw, 4);
  m.set_u32(word, call_routine<u32>(m, self, kByteorderLe32, m.u32(raw)));
  return whole ? 0 : kZipStreamError;
}

GUEST_CDECL(0x453670, zip_find_end_record, u32, (Ptr stream)) {
  if (!seek(m, stream, 0, kSeekEnd)) return 0;
  const u32 file_size = u32(crt::ftell(m, kCrt, stream));
  const u32 limit = std::min(kEndSearchLimit, file_size);
  const Ptr window = allocate(m, self, kEndSearchWindow);
  if (window == 0) return 0;
  u32 found = 0;
  // Windows from the end backwards, each overlapping the one after it by
  // four bytes so that no signature is cut in two.
  for (u32 back = 4; back < limit && found == 0;) {
    back = std::min(back + 1024, limit);
    const u32 start = file_size - back;
    const u32 length = std::min(kEndSearchWindow, back);
    if (!seek(m, stream, start) || !read_block(m, stream, window, length)) break;
    for (u32 i = length - 3; i-- > 0;) {
      if (m.u32(window + i) == kEndRecordSignature) {
        found = start + i;
        break;
      }
    }
  }
  release(m, self, window);
  return found;
}

GUEST_CDECL(0x453480, zip_open_archive, Ptr, (Ptr path)) {
  const Ptr stream = call(m, crt_fopen, path, kReadBinary.address());
  if (stream == 0) return 0;
  i32 result = kZipOk;
  const u32 end = call(m, zip_find_end_record, stream);
  if (end == 0) result = kZipStreamError;
  if (!seek(m, stream, end)) result = kZipStreamError;
  u32 entries, directory_size, directory_offset, comment_length;
  {
    FieldReader field(m, self, stream, result);
    field.u32();  // the signature, found already
    const u32 disk = field.u16();
    const u32 directory_disk = field.u16();
    entries = field.u16();
    const u32 total_entries = field.u16();
    directory_size = field.u32();
    directory_offset = field.u32();
    comment_length = field.u16();
    // Archives over several disks are refused.
    if (result == kZipOk && (total_entries != entries || disk != 0 || directory_disk != 0)) result = kZipBadArchive;
  }
  if (u64(end) < u64(directory_offset) + directory_size || result != kZipOk) {
    call(m, crt_fclose, stream);
    return 0;
  }
  const Ptr handle = allocate(m, self, ZipArchiveRecord::size);
  if (handle == 0) {
    call(m, crt_fclose, stream);
    return 0;
  }
  set(m, handle, ZipArchiveRecord::stream, stream);
  set(m, handle, ZipArchiveRecord::entry_count, entries);
  set(m, handle, ZipArchiveRecord::comment_length, comment_length);
  set(m, handle, ZipArchiveRecord::bytes_before, end - directory_offset - directory_size);
  set(m, handle, ZipArchiveRecord::end_record_position, end);
  set(m, handle, ZipArchiveRecord::directory_size, directory_size);
  set(m, handle, ZipArchiveRecord::directory_offset, directory_offset);
  set(m, handle, ZipArchiveRecord::member, 0u);
  return handle;
}

GUEST_CDECL(0x453440, zip_reopen_archive, Ptr, (Ptr path, Ptr source)) {
  const Ptr stream = call(m, crt_fopen, path, kReadBinary.address());
  if (stream == 0) return 0;
  const Ptr handle = allocate(m, self, ZipArchiveRecord::size);
  if (handle == 0) {
    call(m, crt_fclose, stream);
    return 0;
  }
  crt::memmove(m, handle, source, ZipArchiveRecord::size);
  set(m, handle, ZipArchiveRecord::stream, stream);
  return handle;
}

GUEST_CDECL(0x4537a0, zip_close_archive, i32, (Ptr handle)) {
  if (handle == 0) return kZipBadHandle;
  if (get(m, handle, ZipArchiveRecord::member) != 0) call(m, zip_close_member, handle);
  call(m, crt_fclose, get(m, handle, ZipArchiveRecord::stream));
  release(m, self, handle);
  return kZipOk;
}

GUEST_CDECL(0x4537e0, zip_get_global_info, i32, (Ptr handle, Ptr info)) {
  if (handle == 0) return kZipBadHandle;
  set(m, info, ZipGlobalInfo::entry_count, get(m, handle, ZipArchiveRecord::entry_count));
  set(m, info, ZipGlobalInfo::comment_length, get(m, handle, ZipArchiveRecord::comment_length));
  return kZipOk;
}

GUEST_CDECL(0x453b90, zip_dos_date_to_fields, void, (u32 w, Ptr fields)) {
  const u32 values[6] = {2 * (w & 0x1f),         (w >> 5) & 0x3f,       (w >> 11) & 0x1f,
                         (w >> 16) & 0x1f,       ((w >> 21) & 0x0f) - 1, ((w >> 25) & 0x7f) + 1980};
  for (u32 i = 0; i < 6; ++i) m.set_u32(fields + 4 * i, values[i]);
}

GUEST_CDECL(0x453840, zip_read_entry_header, i32,
            (Ptr handle, Ptr info, Ptr local_offset, Ptr name, u32 name_size, Ptr extra, u32 extra_size, Ptr comment,
             u32 comment_size)) {
  if (handle == 0) return kZipBadHandle;
  const Ptr stream = get(m, handle, ZipArchiveRecord::stream);
  StackBuffer entry(m, ZipEntryInfo::size);
  StackBuffer offset(m, 4);
  std::memset(m.ptr(entry), 0, ZipEntryInfo::size);
  m.set_u32(offset, 0);
  i32 result = kZipOk;
  if (!seek(m, stream, get(m, handle, ZipArchiveRecord::central_position) +
                           get(m, handle, ZipArchiveRecord::bytes_before)))
    result = kZipStreamError;
  {
    FieldReader field(m, self, stream, result);
    if (result == kZipOk) {
      bool ok;
      const u32 signature = field.u32(&ok);
      if (ok && signature != kCentralHeaderSignature) result = kZipBadArchive;
    }
    field.u16_into(ZipEntryInfo::version_made_by.at(entry));
    field.u16_into(ZipEntryInfo::version_needed.at(entry));
    field.u16_into(ZipEntryInfo::flags.at(entry));
    field.u16_into(ZipEntryInfo::method.at(entry));
    field.u32_into(ZipEntryInfo::dos_date.at(entry));
    field.u32_into(ZipEntryInfo::crc.at(entry));
    field.u32_into(ZipEntryInfo::compressed_size.at(entry));
    field.u32_into(ZipEntryInfo::uncompressed_size.at(entry));
    field.u16_into(ZipEntryInfo::name_length.at(entry));
    field.u16_into(ZipEntryInfo::extra_length.at(entry));
    field.u16_into(ZipEntryInfo::comment_length.at(entry));
    field.u16_into(ZipEntryInfo::disk_start.at(entry));
    field.u16_into(ZipEntryInfo::internal_attributes.at(entry));
    field.u32_into(ZipEntryInfo::external_attributes.at(entry));
    field.u32_into(offset);
  }
  call(m, zip_dos_date_to_fields, get(m, entry, ZipEntryInfo::dos_date), ZipEntryInfo::date_fields.at(entry));

  // Name, extra field and comment in file order; parts not wanted are
  // skipped by one relative seek before the next part that is.
  u32 skip = 0;
  read_variable_part(m, stream, get(m, entry, ZipEntryInfo::name_length), name, name_size, true, false, skip, result);
  read_variable_part(m, stream, get(m, entry, ZipEntryInfo::extra_length), extra, extra_size, false, true, skip,
                     result);
  read_variable_part(m, stream, get(m, entry, ZipEntryInfo::comment_length), comment, comment_size, true, true, skip,
                     result);

  if (result == kZipOk) {
    if (info != 0) crt::memmove(m, info, entry, ZipEntryInfo::size);
    if (local_offset != 0) m.set_u32(local_offset, m.u32(offset));
  }
  return result;
}

GUEST_CDECL(0x453800, zip_get_entry_info, i32,
            (Ptr handle, Ptr info, Ptr name, u32 name_size, Ptr extra, u32 extra_size, Ptr comment,
             u32 comment_size)) {
  return call(m, zip_read_entry_header, handle, info, Ptr(0), name, name_size, extra, extra_size, comment,
              comment_size);
}

namespace {
i32 read_current_header(Machine& m, Address caller, Ptr handle) {
  const i32 result = call_direct(m, caller, zip_read_entry_header, handle, entry_of(handle),
                          ZipArchiveRecord::local_header_offset.at(handle), Ptr(0), 0u, Ptr(0), 0u, Ptr(0), 0u);
  set(m, handle, ZipArchiveRecord::entry_ok, result == kZipOk ? 1u : 0u);
  return result;
}
}  // namespace

GUEST_CDECL(0x453be0, zip_first_entry, i32, (Ptr handle)) {
  if (handle == 0) return kZipBadHandle;
  set(m, handle, ZipArchiveRecord::central_position, get(m, handle, ZipArchiveRecord::directory_offset));
  set(m, handle, ZipArchiveRecord::entry_index, 0u);
  return read_current_header(m, self, handle);
}

GUEST_CDECL(0x453c30, zip_next_entry, i32, (Ptr handle)) {
  if (handle == 0) return kZipBadHandle;
  if (get(m, handle, ZipArchiveRecord::entry_ok) == 0) return kZipEndOfList;
  const u32 index = get(m, handle, ZipArchiveRecord::entry_index);
  if (index + 1 == get(m, handle, ZipArchiveRecord::entry_count)) return kZipEndOfList;
  set(m, handle, ZipArchiveRecord::central_position,
      get(m, handle, ZipArchiveRecord::central_position) + kCentralHeaderSize +
          entry_field(m, handle, ZipEntryInfo::name_length) + entry_field(m, handle, ZipEntryInfo::extra_length) +
          entry_field(m, handle, ZipEntryInfo::comment_length));
  set(m, handle, ZipArchiveRecord::entry_index, index + 1);
  return read_current_header(m, self, handle);
}

// The end-of-list return inside zip_next_entry, entered from elsewhere.
GUEST_CDECL(0x453c46, zip_next_entry_end_of_list, i32, ()) { return kZipEndOfList; }

GUEST_CDECL(0x453df0, zip_check_local_header, i32, (Ptr handle, Ptr name_extra_length, Ptr extra_offset, Ptr extra_size)) {
  m.set_u32(name_extra_length, 0);
  m.set_u32(extra_offset, 0);
  m.set_u32(extra_size, 0);
  const Ptr stream = get(m, handle, ZipArchiveRecord::stream);
  const u32 local = get(m, handle, ZipArchiveRecord::local_header_offset);
  if (!seek(m, stream, local + get(m, handle, ZipArchiveRecord::bytes_before))) return kZipStreamError;
  i32 result = kZipOk;
  FieldReader field(m, self, stream, result);
  bool ok;
  // Each comparison counts only while nothing has gone wrong before it.
  auto expect = [&](u32 value, bool read, u32 wanted) {
    if (read && result == kZipOk && value != wanted) result = kZipBadArchive;
  };
  const u32 signature = field.u32(&ok);
  expect(signature, ok, kLocalHeaderSignature);
  field.u16();  // version needed
  const u32 flags = field.u16();
  const u32 method = field.u16(&ok);
  const u32 central_method = entry_field(m, handle, ZipEntryInfo::method);
  expect(method, ok, central_method);
  if (result == kZipOk && central_method != 0 && central_method != 8) result = kZipBadArchive;
  field.u32();  // time and date
  const bool sizes_follow = (flags & kZipSizesFollowData) != 0;
  const u32 crc = field.u32(&ok);
  expect(crc, ok && !sizes_follow, entry_field(m, handle, ZipEntryInfo::crc));
  const u32 compressed = field.u32(&ok);
  expect(compressed, ok && !sizes_follow, entry_field(m, handle, ZipEntryInfo::compressed_size));
  const u32 uncompressed = field.u32(&ok);
  expect(uncompressed, ok && !sizes_follow, entry_field(m, handle, ZipEntryInfo::uncompressed_size));
  const u32 name_length = field.u16(&ok);
  expect(name_length, ok, entry_field(m, handle, ZipEntryInfo::name_length));
  const u32 extra_length = field.u16();
  m.set_u32(name_extra_length, name_length + extra_length);
  m.set_u32(extra_offset, local + kLocalHeaderSize + name_length);
  m.set_u32(extra_size, extra_length);
  return result;
}

GUEST_CDECL(0x453cb0, zip_open_member, i32, (Ptr handle)) {
  if (handle == 0 || get(m, handle, ZipArchiveRecord::entry_ok) == 0) return kZipBadHandle;
  if (get(m, handle, ZipArchiveRecord::member) != 0) call(m, zip_close_member, handle);
  StackBuffer words(m, 12);
  if (call(m, zip_check_local_header, handle, Ptr(words), words + 4, words + 8) != kZipOk) return kZipBadArchive;
  const Ptr reader = allocate(m, self, ZipMemberReader::size);
  if (reader == 0) return kZipNoMemory;
  const Ptr buffer = allocate(m, self, kZipInputBufferSize);
  set(m, reader, ZipMemberReader::input_buffer, buffer);
  set(m, reader, ZipMemberReader::local_extra_offset, m.u32(words + 4));
  set(m, reader, ZipMemberReader::local_extra_size, m.u32(words + 8));
  set(m, reader, ZipMemberReader::local_extra_position, 0u);
  if (buffer == 0) {
    release(m, self, reader);
    return kZipNoMemory;
  }
  const Ptr stream = ZipMemberReader::stream.at(reader);
  const u32 method = entry_field(m, handle, ZipEntryInfo::method);
  set(m, reader, ZipMemberReader::decoder_ready, 0u);
  set(m, reader, ZipMemberReader::expected_crc, entry_field(m, handle, ZipEntryInfo::crc));
  set(m, reader, ZipMemberReader::crc, 0u);
  set(m, reader, ZipMemberReader::method, method);
  set(m, reader, ZipMemberReader::stream_file, get(m, handle, ZipArchiveRecord::stream));
  set(m, reader, ZipMemberReader::bytes_before, get(m, handle, ZipArchiveRecord::bytes_before));
  set(m, stream, ZStream::total_out, 0u);
  if (method != 0) {
    set(m, stream, ZStream::zalloc, 0u);
    set(m, stream, ZStream::zfree, 0u);
    set(m, stream, ZStream::opaque, 0u);
    // A decoder that can't start leaves the member open; its reads fail.
    if (call(m, zlib_inflate_init2, stream, kRawDeflateWindowBits, kZlibVersion.address(), i32(ZStream::size)) ==
        kZOk)
      set(m, reader, ZipMemberReader::decoder_ready, 1u);
  }
  set(m, reader, ZipMemberReader::compressed_left, entry_field(m, handle, ZipEntryInfo::compressed_size));
  set(m, reader, ZipMemberReader::uncompressed_left, entry_field(m, handle, ZipEntryInfo::uncompressed_size));
  set(m, reader, ZipMemberReader::next_fetch,
      get(m, handle, ZipArchiveRecord::local_header_offset) + kLocalHeaderSize + m.u32(words));
  set(m, stream, ZStream::avail_in, 0u);
  set(m, handle, ZipArchiveRecord::member, reader);
  return kZipOk;
}

GUEST_CDECL(0x453ff0, zip_member_is_open, i32, (Ptr handle)) {
  if (handle == 0) return 0;
  const Ptr reader = get(m, handle, ZipArchiveRecord::member);
  return reader != 0 && get(m, reader, ZipMemberReader::input_buffer) != 0 ? 1 : 0;
}

GUEST_CDECL(0x454010, zip_read_member, i32, (Ptr handle, Ptr destination, u32 count)) {
  if (handle == 0) return kZipBadHandle;
  const Ptr reader = get(m, handle, ZipArchiveRecord::member);
  if (reader == 0) return kZipBadHandle;
  const Ptr buffer = get(m, reader, ZipMemberReader::input_buffer);
  if (buffer == 0) return kZipEndOfList;
  if (count == 0) return 0;
  const Ptr s = ZipMemberReader::stream.at(reader);
  set(m, s, ZStream::next_out, destination);
  set(m, s, ZStream::avail_out, std::min(count, get(m, reader, ZipMemberReader::uncompressed_left)));
  u32 delivered = 0;
  while (get(m, s, ZStream::avail_out) > 0) {
    const u32 compressed_left = get(m, reader, ZipMemberReader::compressed_left);
    if (get(m, s, ZStream::avail_in) == 0 && compressed_left > 0) {
      const u32 block = std::min(kZipInputBufferSize, compressed_left);
      const Ptr file = get(m, reader, ZipMemberReader::stream_file);
      // The stream is positioned once, before the member's first block.
      if (compressed_left == entry_field(m, handle, ZipEntryInfo::compressed_size) &&
          !seek(m, file, get(m, reader, ZipMemberReader::next_fetch) + get(m, reader, ZipMemberReader::bytes_before)))
        return kZipStreamError;
      if (!read_block(m, file, buffer, block)) return kZipStreamError;
      set(m, reader, ZipMemberReader::next_fetch, get(m, reader, ZipMemberReader::next_fetch) + block);
      set(m, reader, ZipMemberReader::compressed_left, compressed_left - block);
      set(m, s, ZStream::next_in, buffer);
      set(m, s, ZStream::avail_in, block);
    }
    if (get(m, reader, ZipMemberReader::method) == 0) {
      const u32 copy = std::min(get(m, s, ZStream::avail_out), get(m, s, ZStream::avail_in));
      if (copy == 0) return i32(delivered);  // the stored data ended early
      const Ptr out = get(m, s, ZStream::next_out), in = get(m, s, ZStream::next_in);
      crt::memmove(m, out, in, copy);
      set(m, reader, ZipMemberReader::crc, call(m, zlib_crc32, get(m, reader, ZipMemberReader::crc), out, copy));
      set(m, reader, ZipMemberReader::uncompressed_left, get(m, reader, ZipMemberReader::uncompressed_left) - copy);
      set(m, s, ZStream::avail_in, get(m, s, ZStream::avail_in) - copy);
      set(m, s, ZStream::avail_out, get(m, s, ZStream::avail_out) - copy);
      set(m, s, ZStream::next_out, out + copy);
      set(m, s, ZStream::next_in, in + copy);
      set(m, s, ZStream::total_out, get(m, s, ZStream::total_out) + copy);
      delivered += copy;
    } else {
      const u32 before = get(m, s, ZStream::total_out);
      const Ptr out = get(m, s, ZStream::next_out);
      const i32 result = call(m, zlib_inflate, s, kZSyncFlush);
      const u32 produced = get(m, s, ZStream::total_out) - before;
      set(m, reader, ZipMemberReader::crc, call(m, zlib_crc32, get(m, reader, ZipMemberReader::crc), out, produced));
      set(m, reader, ZipMemberReader::uncompressed_left,
          get(m, reader, ZipMemberReader::uncompressed_left) - produced);
      delivered += produced;
      if (result == kZStreamEnd) return i32(delivered);
      if (result != kZOk) return result;
    }
  }
  return i32(delivered);
}

GUEST_CDECL(0x454210, zip_member_position, i32, (Ptr handle)) {
  if (handle == 0) return kZipBadHandle;
  const Ptr reader = get(m, handle, ZipArchiveRecord::member);
  if (reader == 0) return kZipBadHandle;
  return i32(get(m, ZipMemberReader::stream.at(reader), ZStream::total_out));
}

GUEST_CDECL(0x454230, zip_seek_member, i32, (Ptr handle, i32 offset, i32 origin)) {
  const i32 current = call(m, zip_member_position, handle);
  i32 target;
  switch (origin) {
    case kSeekSet: target = offset; break;
    case kSeekCurrent: target = i32(u32(current) + u32(offset)); break;
    case kSeekEnd: target = i32(entry_field(m, handle, ZipEntryInfo::uncompressed_size) - u32(offset)); break;
    default: return 0;
  }
  // Members can't be rewound; forward, their bytes are read and dropped.
  if (target < current) return -1;
  if (target == current) return 0;
  StackBuffer scratch(m, kSeekScratchSize);
  for (u32 left = u32(target) - u32(current); left > 0;) {
    const u32 part = std::min(kSeekScratchSize, left);
    call(m, zip_read_member, handle, Ptr(scratch), part);
    left -= part;
  }
  return 0;
}

GUEST_CDECL(0x4542d0, zip_close_member, i32, (Ptr handle)) {
  if (handle == 0) return kZipBadHandle;
  const Ptr reader = get(m, handle, ZipArchiveRecord::member);
  if (reader == 0) return kZipBadHandle;
  // Only a member read to its end has a CRC verdict.
  i32 result = kZipOk;
  if (get(m, reader, ZipMemberReader::uncompressed_left) == 0 &&
      get(m, reader, ZipMemberReader::crc) != get(m, reader, ZipMemberReader::expected_crc))
    result = kZipBadCrc;
  if (const Ptr buffer = get(m, reader, ZipMemberReader::input_buffer); buffer != 0) {
    release(m, self, buffer);
    set(m, reader, ZipMemberReader::input_buffer, 0u);
  }
  if (get(m, reader, ZipMemberReader::decoder_ready) != 0) {
    call(m, zlib_inflate_end, ZipMemberReader::stream.at(reader));
    set(m, reader, ZipMemberReader::decoder_ready, 0u);
  }
  release(m, self, reader);
  set(m, handle, ZipArchiveRecord::member, 0u);
  return result;
}

}  // namespace engine
