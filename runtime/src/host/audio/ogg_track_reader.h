// An Ogg Vorbis stream read from a byte source, one audio packet at a time,
// as interleaved signed 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/audio/audio_state.h"
#include "sys/platform.h"

struct stb_vorbis;

namespace host {

// Where the encoded bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `count` bytes into `buffer`: the number read, 0 at the end,
  // nullopt on failure.
  virtual std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t count) = 0;
};

// An open host file as a byte source; closes it when done.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(sys::FileHandle file) : file_(file) {}
  ~FileByteSource() override { sys::close_file(file_); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t count) override {
    return sys::file_read(file_, buffer, count);
  }

 private:
  sys::FileHandle file_;
};

class OggTrackReader final : public CdTrackDecoder {
 public:
  // Reads the three header packets; null when the bytes are not an Ogg
  // Vorbis stream (the source is released then too).
  static std::unique_ptr<OggTrackReader> open(std::unique_ptr<ByteSource> source);
  ~OggTrackReader() override;
  OggTrackReader(const OggTrackReader&) = delete;
  OggTrackReader& operator=(const OggTrackReader&) = delete;

  std::uint32_t channels() const { return channels_; }
  std::uint32_t rate() const { return rate_; }
  Packet next_packet(std::vector<std::int16_t>& samples) override;

 private:
  explicit OggTrackReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  // Appends more of the source to the unread bytes; false at its end, on a
  // read failure or when the unread bytes would grow past any Ogg page.
  bool read_more();
  const std::uint8_t* unread() const { return bytes_.data() + consumed_; }
  int unread_size() const { return static_cast<int>(bytes_.size() - consumed_); }
  void consume(int count);

  std::unique_ptr<ByteSource> source_;
  stb_vorbis* vorbis_ = nullptr;
  std::vector<std::uint8_t> bytes_;
  std::size_t consumed_ = 0;
  bool failed_ = false;
  std::uint32_t channels_ = 0;
  std::uint32_t rate_ = 0;
};

}  // namespace host
