// The forwarding functions: one import implementation per plain OpenGL 1.1
// name of the game's renderer (331 of them), each calling the driver's
// function of the same name in the window's context with the guest's
// stdcall arguments turned into host values, and giving its result back in
// eax. They keep no state of their own; everything goes to the driver as
// given. Pointer arguments point straight into guest memory, which never
// moves, so the driver may keep them (client arrays, selection and
// feedback buffers).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cpu/machine_state.h"

namespace host::opengl {

enum class GlResult { None, Integer, Boolean, String };

struct ForwardedFunction {
  std::string_view name;
  std::size_t slot = 0;
  // One letter per parameter: i integer, f float, d double (two words), p pointer.
  std::string_view layout;
  GlResult result = GlResult::None;
  std::uint32_t argument_words = 0;
  cpu::ImportImplementation implementation = nullptr;
};

// Every member, in slot order.
std::span<const ForwardedFunction> forwarded_functions();

// The forwarding function of exactly that name (case counts, nothing may
// follow it), or nullptr.
cpu::ImportImplementation resolve_opengl(std::string_view name);

}  // namespace host::opengl
