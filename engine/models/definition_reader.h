// The reader of definition text files (model and sound definitions): tokens
// line by line, comments, quoted tokens with escapes, macros and included
// files read by a child reader that is asked first.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace guest;

struct ReaderMacro : Record<512> {
  static constexpr Field<char, 0, 256> name{};
  static constexpr Field<char, 256, 256> value{};
};

struct DefinitionReader : Record<25132> {
  static constexpr Field<i32, 0> end_reached{};
  static constexpr Field<i32, 4> unget{};
  static constexpr Field<u32, 8> include_child{};
  static constexpr Field<u32, 12> parent{};
  static constexpr Field<char, 16, 256> name{};
  static constexpr Field<u32, 272> position{};
  static constexpr Field<u32, 276> end{};
  static constexpr Field<u8, 280, 48 * 512> macros{};
  static constexpr Field<i32, 24856> macro_count{};
  static constexpr Field<i32, 24860> line{};
  static constexpr Field<char, 24864, 256> token{};
  static constexpr Field<i32, 25120> owns_text{};
  static constexpr Field<u32, 25124> text{};
  static constexpr Field<i32, 25128> length{};
};
inline constexpr i32 kMostMacros = 48;
inline constexpr u32 kLongestToken = 255;

inline constexpr Ptr reader_macro(Ptr reader, i32 index) {
  return DefinitionReader::macros.at(reader) + ReaderMacro::size * u32(index);
}

GUEST_DECLARE(0x452600, reader_construct, Thiscall, Ptr, (Ptr));
GUEST_DECLARE(0x4525f0, reader_destroy, Thiscall, void, (Ptr));
GUEST_DECLARE(0x452650, reader_close, Thiscall, void, (Ptr));
GUEST_DECLARE(0x4526c0, reader_line_number, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x4526d0, reader_rewind, Thiscall, void, (Ptr));
GUEST_DECLARE(0x452700, reader_skip_to_line_end, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x452740, reader_check_end, Thiscall, void, (Ptr));
GUEST_DECLARE(0x452770, reader_skip_blanks, Thiscall, void, (Ptr, i32));
GUEST_DECLARE(0x4527e0, reader_at_comment, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x452830, reader_at_block_comment, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x452860, reader_skip_block_comment, Thiscall, void, (Ptr));
GUEST_DECLARE(0x4528a0, reader_at_directive, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x4528d0, reader_close_include, Thiscall, void, (Ptr));
GUEST_DECLARE(0x452910, reader_define_macro, Thiscall, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4529f0, reader_read_directive, Thiscall, i32, (Ptr, i32));
GUEST_DECLARE(0x452b40, reader_at_end, Thiscall, i32, (Ptr));
GUEST_DECLARE(0x452b60, reader_find_macro, Thiscall, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x452bc0, reader_skip_to_token, Thiscall, void, (Ptr, i32));
GUEST_DECLARE(0x452c50, reader_token_available, Thiscall, i32, (Ptr, i32));
GUEST_DECLARE(0x452d20, reader_unget_token, Thiscall, void, (Ptr));
GUEST_DECLARE(0x452d40, reader_get_token, Thiscall, Ptr, (Ptr, i32));
GUEST_DECLARE(0x4530c0, reader_get_quoted_token, Thiscall, Ptr, (Ptr, i32));
GUEST_DECLARE(0x4532f0, reader_get_integer, Thiscall, i32, (Ptr, i32));
GUEST_DECLARE(0x453310, reader_get_double, Thiscall, double, (Ptr, i32));
GUEST_DECLARE(0x453330, reader_get_float, Thiscall, double, (Ptr, i32));
GUEST_DECLARE(0x453340, reader_load_text, Thiscall, void, (Ptr, Ptr, i32, Ptr));
GUEST_DECLARE(0x453390, reader_load_file, Thiscall, i32, (Ptr, Ptr, i32));

}  // namespace engine
