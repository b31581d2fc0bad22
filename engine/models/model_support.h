// Small helpers shared by the model code's translation units.
#pragma once

#include <string>

#include "cpu/guest.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_files.h"
#include "engine/models/model_services.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace guest;

// The subsystem's developer print, made on behalf of `caller`.
template <class... Args>
void model_print(Machine& m, Address caller, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { decltype(model_print_developer())::entry(m); }, format, args...);
}

// Writes `text` cut to `width - 1` characters, with its NUL.
inline void write_cut(Machine& m, Ptr at, const std::string& text, u32 width) {
  crt::write_text(m, at, text.substr(0, width - 1), true);
}

}  // namespace engine
