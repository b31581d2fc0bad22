#include "shared/crt/stdio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "shared/crt/folders.h"
#include "shared/crt/format.h"
#include "shared/crt/heap.h"
#include "shared/crt/strings.h"

namespace crt {

namespace {

constexpr u32 kDefaultBuffer = 4096;
// The runtime's own buffer holds at most this much, whatever size setvbuf
// asked for: a stream may hand its bytes on sooner than its buffer size, and
// a guest's size must not decide how much host memory a refill takes.
constexpr std::size_t kMostBuffered = 0x10000;
constexpr u8 kEndOfText = 0x1a;  // Ctrl-Z ends a text-mode file

Stream* find(Machine& m, const Profile& p, Ptr record) {
  auto& streams = state(m, p).streams;
  const auto it = streams.find(record);
  return it == streams.end() ? nullptr : &it->second;
}

// The FILE record's end and error bits follow the stream's state.
void publish(Machine& m, Ptr record, const Stream& s) {
  u32 flags = get(m, record, FileRecord::flags) & ~(kStreamEnd | kStreamError);
  if (s.at_end) flags |= kStreamEnd;
  if (s.failed) flags |= kStreamError;
  set(m, record, FileRecord::flags, flags);
}

// The bytes a refill reads and the writes held back; 0: unbuffered.
std::size_t buffered(const Stream& s) { return std::min<std::size_t>(s.buffer_size, kMostBuffered); }

bool flush_pending(Services& io, Stream& s) {
  if (s.pending.empty()) return true;
  // An append stream's descriptor puts every write at the end itself.
  std::size_t done = 0;
  while (done < s.pending.size()) {
    const i32 n = io.write_file(s.descriptor, std::span<const u8>(s.pending).subspan(done));
    if (n <= 0) {
      s.failed = true;
      s.pending.clear();
      return false;
    }
    done += std::size_t(n);
  }
  s.pending.clear();
  return true;
}

// Bytes read ahead but not taken go back, so the file's position is the
// stream's own again.
bool drop_read_ahead(Services& io, Stream& s) {
  const std::size_t unread = s.ahead.size() - s.taken;
  s.ahead.clear();
  s.taken = 0;
  if (unread == 0) return true;
  return io.seek_file(s.descriptor, -i64(unread), 1) >= 0;
}

enum class Filled { ready, end, failed };

// Makes at least `wanted` bytes available at s.ahead[s.taken...] when the
// file has them. A failed read marks the stream's error; the caller decides
// whether running out is the stream's end.
Filled fill(Services& io, Stream& s, std::size_t wanted) {
  if (s.ahead.size() - s.taken >= wanted) return Filled::ready;
  s.ahead.erase(s.ahead.begin(), s.ahead.begin() + std::ptrdiff_t(s.taken));
  s.taken = 0;
  const std::size_t chunk = std::max<std::size_t>(buffered(s), 1);
  while (s.ahead.size() < wanted) {
    const std::size_t had = s.ahead.size();
    s.ahead.resize(had + chunk);
    const i32 n = io.read_file(s.descriptor, std::span<u8>(s.ahead).subspan(had));
    s.ahead.resize(had + std::size_t(std::max(n, 0)));
    if (n < 0) {
      s.failed = true;
      return Filled::failed;
    }
    if (n == 0) return Filled::end;
  }
  return Filled::ready;
}

bool start_reading(Services& io, Stream& s) {
  if (!s.can_read) {
    s.failed = true;
    return false;
  }
  if (!flush_pending(io, s)) return false;
  return true;
}

bool start_writing(Services& io, Stream& s) {
  if (!s.can_write) {
    s.failed = true;
    return false;
  }
  if (!s.ahead.empty() && !drop_read_ahead(io, s)) {
    s.failed = true;
    return false;
  }
  return true;
}

// One character of the stream, or -1 at the end.
int take_char(Services& io, Stream& s) {
  if (s.at_end) return -1;
  const Filled got = fill(io, s, 1);
  if (got != Filled::ready) {
    if (got == Filled::end) s.at_end = true;
    return -1;
  }
  const u8 c = s.ahead[s.taken];
  if (s.text) {
    if (c == kEndOfText) {
      s.at_end = true;
      return -1;
    }
    if (c == '\r') {
      if (fill(io, s, 2) == Filled::ready && s.ahead[s.taken + 1] == '\n') {
        s.taken += 2;
        return '\n';
      }
    }
  }
  ++s.taken;
  return c;
}

// Bytes accepted for writing, text-mode line ends widened.
std::size_t put_bytes(Services& io, Stream& s, const u8* data, std::size_t n) {
  if (!start_writing(io, s)) return 0;
  const std::size_t limit = buffered(s);
  for (std::size_t i = 0; i < n; ++i) {
    if (s.text && data[i] == '\n') s.pending.push_back('\r');
    s.pending.push_back(data[i]);
    if (limit != 0 && s.pending.size() >= limit && !flush_pending(io, s)) return i;
  }
  if (limit == 0 && !flush_pending(io, s)) return 0;
  return n;
}

i64 logical_position(Services& io, Stream& s) {
  if (!flush_pending(io, s)) return -1;
  const i64 device = io.seek_file(s.descriptor, 0, 1);
  if (device < 0) return -1;
  return device - i64(s.ahead.size() - s.taken);
}

Ptr new_record(Machine& m, const Profile& p) {
  ModuleState& st = state(m, p);
  if (!st.free_records.empty()) {
    const Ptr record = st.free_records.back();
    st.free_records.pop_back();
    std::memset(m.ptr(record), 0, FileRecord::size);
    return record;
  }
  return heap_allocate_zeroed(m, 1, FileRecord::size);
}

}  // namespace

Ptr fopen(Machine& m, const Profile& p, Ptr name, Ptr mode_text) {
  const std::string mode = read_text(m, mode_text);
  if (mode.empty()) return 0;
  OpenFlags open;
  Stream s;
  u32 flags = 0;
  switch (mode[0]) {
    case 'r':
      open.read = true;
      flags = kStreamRead;
      break;
    case 'w':
      open.write = open.create = open.truncate = true;
      flags = kStreamWrite;
      break;
    case 'a':
      open.write = open.create = open.append = true;
      flags = kStreamWrite;
      break;
    default:
      return 0;
  }
  bool update = false, translation_given = false;
  for (std::size_t i = 1; i < mode.size(); ++i) {
    const char c = mode[i];
    if (c == '+' && !update) {
      update = true;
      open.read = open.write = true;
      flags = kStreamUpdate;
    } else if ((c == 't' || c == 'b') && !translation_given) {
      translation_given = true;
      s.text = c == 't';
    } else if (c == 'c' || c == 'n' || c == 'S' || c == 'R' || c == 'T' || c == 'D') {
      // commit and access hints: nothing to do here
    } else {
      break;
    }
  }
  s.can_read = open.read;
  s.can_write = open.write;
  s.buffer_size = kDefaultBuffer;
  Services& io = services(m);
  s.descriptor = io.open_file(host_path(m, read_text(m, name)), open);
  if (s.descriptor < 0) return 0;
  const Ptr record = new_record(m, p);
  if (record == 0) {
    io.close_file(s.descriptor);
    return 0;
  }
  set(m, record, FileRecord::flags, flags);
  set(m, record, FileRecord::descriptor, s.descriptor);
  state(m, p).streams[record] = std::move(s);
  return record;
}

i32 fclose(Machine& m, const Profile& p, Ptr record) {
  Stream* s = find(m, p, record);
  if (s == nullptr) return -1;
  Services& io = services(m);
  const bool flushed = flush_pending(io, *s);
  const bool closed = io.close_file(s->descriptor) == 0;
  ModuleState& st = state(m, p);
  st.streams.erase(record);
  if (record == st.standard_output) st.standard_output = 0;
  std::memset(m.ptr(record), 0, FileRecord::size);
  st.free_records.push_back(record);
  return flushed && closed ? 0 : -1;
}

u32 fread(Machine& m, const Profile& p, Ptr buffer, u32 size, u32 count, Ptr record) {
  Stream* s = find(m, p, record);
  const u64 total = u64(size) * count;
  if (s == nullptr || total == 0) return 0;
  Services& io = services(m);
  u64 done = 0;
  if (start_reading(io, *s)) {
    const u64 limit = std::min<u64>(total, room(buffer, total));
    if (!s->text) {
      while (done < limit && !s->at_end) {
        // Large reads past the buffered bytes go straight into guest memory.
        const u64 wanted = limit - done;
        if (s->taken == s->ahead.size() && wanted >= std::max<std::size_t>(buffered(*s), 1)) {
          const i32 n = io.read_file(s->descriptor, std::span<u8>(m.ptr(buffer + u32(done)), std::size_t(wanted)));
          if (n < 0) s->failed = true;
          if (n == 0) s->at_end = true;
          if (n <= 0) break;
          done += u32(n);
          continue;
        }
        const Filled got = fill(io, *s, 1);
        if (got != Filled::ready) {
          if (got == Filled::end) s->at_end = true;
          break;
        }
        const std::size_t n = std::min<std::size_t>(s->ahead.size() - s->taken, std::size_t(limit - done));
        std::memcpy(m.ptr(buffer + u32(done)), s->ahead.data() + s->taken, n);
        s->taken += n;
        done += n;
      }
    } else {
      for (; done < limit; ++done) {
        const int c = take_char(io, *s);
        if (c < 0) break;
        m.set_u8(buffer + u32(done), u8(c));
      }
    }
  }
  publish(m, record, *s);
  return static_cast<u32>(done / size);
}

u32 fwrite(Machine& m, const Profile& p, Ptr buffer, u32 size, u32 count, Ptr record) {
  Stream* s = find(m, p, record);
  const u64 total = u64(size) * count;
  if (s == nullptr || total == 0) return 0;
  const std::size_t n = room(buffer, total);
  const std::size_t written = put_bytes(services(m), *s, m.ptr(buffer), n);
  publish(m, record, *s);
  return static_cast<u32>(written / size);
}

namespace {

// Formatted text into a stream as it is produced, gathered into pieces so
// that even an unbuffered stream gets whole pieces rather than characters.
class StreamOutput final : public Destination {
 public:
  StreamOutput(Services& io, Stream& s) : io_(io), s_(s) {}
  bool put(const char* bytes, std::size_t n) override {
    while (n > 0) {
      if (used_ == piece_.size() && !finish()) return false;
      const std::size_t k = std::min(n, piece_.size() - used_);
      std::memcpy(piece_.data() + used_, bytes, k);
      used_ += k;
      bytes += k;
      n -= k;
    }
    return true;
  }
  // Hands on what is gathered; false when the stream did not take it all.
  bool finish() {
    const std::size_t n = std::exchange(used_, 0);
    return n == 0 || put_bytes(io_, s_, reinterpret_cast<const u8*>(piece_.data()), n) == n;
  }

 private:
  Services& io_;
  Stream& s_;
  std::array<char, 4096> piece_;
  std::size_t used_ = 0;
};

}  // namespace

i32 fprintf(Machine& m, const Profile& p, Ptr record, Ptr format, VarArgs args) {
  Stream* s = find(m, p, record);
  if (s == nullptr) return -1;
  StreamOutput out(services(m), *s);
  const i32 n = format_to(m, out, format, args);
  const bool written = out.finish();
  publish(m, record, *s);
  return written ? n : -1;
}

i32 ftell(Machine& m, const Profile& p, Ptr record) {
  Stream* s = find(m, p, record);
  if (s == nullptr) return -1;
  const i64 position = logical_position(services(m), *s);
  publish(m, record, *s);
  return position < 0 ? -1 : static_cast<i32>(position);
}

i32 fseek(Machine& m, const Profile& p, Ptr record, i32 offset, i32 origin) {
  Stream* s = find(m, p, record);
  if (s == nullptr || origin < 0 || origin > 2) return -1;
  Services& io = services(m);
  i64 target = offset;
  if (origin == 1) {
    const i64 here = logical_position(io, *s);
    if (here < 0) return -1;
    target += here;
    origin = 0;
  } else if (!flush_pending(io, *s)) {
    publish(m, record, *s);
    return -1;
  }
  s->ahead.clear();
  s->taken = 0;
  s->at_end = false;
  const bool moved = io.seek_file(s->descriptor, target, origin) >= 0;
  publish(m, record, *s);
  return moved ? 0 : -1;
}

i32 fflush(Machine& m, const Profile& p, Ptr record) {
  Services& io = services(m);
  if (record == 0) {
    i32 result = 0;
    for (auto& [address, s] : state(m, p).streams) {
      if (!flush_pending(io, s)) result = -1;
      publish(m, address, s);
    }
    return result;
  }
  Stream* s = find(m, p, record);
  if (s == nullptr) return -1;
  const bool ok = flush_pending(io, *s) && drop_read_ahead(io, *s);
  publish(m, record, *s);
  return ok ? 0 : -1;
}

i32 setvbuf(Machine& m, const Profile& p, Ptr record, Ptr /*buffer*/, i32 mode, u32 size) {
  Stream* s = find(m, p, record);
  if (s == nullptr) return -1;
  if (mode != kNoBuffering && mode != kFullBuffering && mode != kLineBuffering) return -1;
  if (mode != kNoBuffering && (size < 2 || size > 0x7fffffffu)) return -1;
  Services& io = services(m);
  const bool ok = flush_pending(io, *s) && drop_read_ahead(io, *s);
  // The buffer is the runtime's own either way; the guest's block is not used.
  s->buffer_size = mode == kNoBuffering ? 0 : (size & ~1u);
  u32 flags = get(m, record, FileRecord::flags) & ~kStreamUnbuffered;
  if (mode == kNoBuffering) flags |= kStreamUnbuffered;
  set(m, record, FileRecord::flags, flags);
  set(m, record, FileRecord::buffer_size, s->buffer_size);
  publish(m, record, *s);
  return ok ? 0 : -1;
}

Ptr standard_output(Machine& m, const Profile& p) {
  ModuleState& st = state(m, p);
  if (st.standard_output == 0) {
    const Ptr record = new_record(m, p);
    if (record == 0) return 0;
    Stream s;
    s.descriptor = kStdout;
    s.can_write = true;
    s.buffer_size = kDefaultBuffer;
    set(m, record, FileRecord::flags, kStreamWrite);
    set(m, record, FileRecord::descriptor, kStdout);
    st.streams[record] = std::move(s);
    st.standard_output = record;
  }
  return st.standard_output;
}

i32 print(Machine& m, const Profile& p, Ptr format, VarArgs args) {
  const Ptr out = standard_output(m, p);
  if (out == 0) return -1;
  const i32 written = fprintf(m, p, out, format, args);
  fflush(m, p, out);
  return written;
}

}  // namespace crt
