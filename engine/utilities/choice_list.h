// Named alias lists: alias names mapped to target names, with a weighted
// pick among the variants of a name and a choice of unused variants that
// keeps usage per entry or per caller key. The game library reads these
// records directly, so their layouts are fixed.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct ChoiceList : Record<48> {
  static constexpr Field<char, 0, 32> name{};
  static constexpr Field<i32, 32> unsorted{};
  static constexpr Field<i32, 36> count{};
  static constexpr Field<u32, 40> sorted{};  // count entry pointers, ascending
  static constexpr Field<u32, 44> chain{};   // owns the entries
};

struct ChoiceEntry : Record<196> {
  static constexpr Field<char, 0, 32> name{};
  static constexpr Field<char, 32, 128> target{};
  static constexpr Field<float, 160> weight{};
  static constexpr Field<u8, 164> shared_usage{};
  static constexpr Field<u8, 165> once_only{};
  static constexpr Field<float, 168> rearm_delay{};
  static constexpr Field<i32, 172> use_limit{};  // -1: no limit
  static constexpr Field<i32, 176> use_count{};
  static constexpr Field<u8, 180> used{};
  static constexpr Field<i32, 184> last_use{};
  static constexpr Field<u32, 188> key_usage{};
  static constexpr Field<u32, 192> next{};
};

struct ChoiceKeyUsage : Record<20> {
  static constexpr Field<i32, 0> key{};
  static constexpr Field<i32, 4> use_count{};
  static constexpr Field<u8, 8> used{};
  static constexpr Field<i32, 12> last_use{};
  static constexpr Field<u32, 16> next{};
};

inline constexpr i32 kNoUsageKey = -1;
inline constexpr i32 kChoiceMemoryTag = 7;
inline constexpr Address kGlobalChoiceList = 0x502180;
inline constexpr Address kGlobalChoiceListName = 0x4e0fe8;

GUEST_DECLARE(0x41b400, choicelist_entry_create, Cdecl, Ptr, ());
GUEST_DECLARE(0x41b450, choicelist_create, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x41b4a0, choicelist_free_key_usage, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41b4e0, choicelist_clear, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41b530, choicelist_destroy, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41b550, choicelist_parse_parameters, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x41b700, choicelist_usage_create, Cdecl, Ptr, ());
GUEST_DECLARE(0x41b730, choicelist_usage_find, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x41b760, choicelist_usage_add, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x41b7c0, choicelist_add, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x41b920, choicelist_sort, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41bad0, choicelist_rearm_range, Cdecl, void, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x41bc00, choicelist_entry_shared, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x41bc20, choicelist_count_available, Cdecl, i32, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x41bcd0, choicelist_set_entry_usage, Cdecl, void, (Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x41bd40, choicelist_set_key_usage, Cdecl, void, (Ptr, Ptr, i32, i32, i32, i32));
GUEST_DECLARE(0x41bdc0, choicelist_find, Cdecl, Ptr, (Ptr, Ptr, i32, i32));
GUEST_DECLARE(0x41c0a0, choicelist_lookup_prefix, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x41c170, choicelist_random_fraction, Cdecl, double, ());
GUEST_DECLARE(0x41c190, choicelist_pick, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x41c240, choicelist_find_range, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x41c460, choicelist_print, Cdecl, void, (Ptr));
GUEST_DECLARE(0x41c4e0, global_choices_add, Cdecl, i32, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x41c520, global_choices_pick, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x41c550, global_choices_print, Cdecl, void, ());
GUEST_DECLARE(0x41c580, global_choices_clear, Cdecl, void, ());

}  // namespace engine
