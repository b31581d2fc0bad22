// The shader system's start, reset and end: the script files read into one
// text and indexed by shader name, the built-in shaders, the precached
// shaders, and the release of the text and the index.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer::shaders;
using renderer::call_service;
using renderer::renderer_print;

namespace {

constexpr Address kStartingText = 0x4f9ee4;
constexpr Address kScriptFolder = 0x4f9edc;
constexpr Address kScriptExtension = 0x4dfa20;
constexpr Address kNoScriptsText = 0x4f9e9c;
constexpr Address kPathFormat = 0x4f9ed0;
constexpr Address kLoadingFormat = 0x4f9ebc;
constexpr Address kCannotLoadFormat = kTextCannotOpen;
constexpr Address kFileSeparator = kTextLineEnd;
constexpr Address kResettingText = 0x4f9e88;
constexpr Address kBuiltinNames[3] = {0x4f9e7c, 0x4f9e74, 0x4f9e60};
constexpr Address kPrecacheFile = 0x4f8878;
constexpr Address kNoPrecacheText = 0x4f8838;
constexpr Address kPrecacheFailedFormat = 0x4f8808;
constexpr Address kNamedBuiltinNames[2] = {0x4f9be0, 0x4f9efc};

constexpr u32 kScriptFileLimit = 1024;
constexpr u32 kNameSize = 64;

constexpr renderer::Service kListDirectory = renderer::Service(24);
constexpr renderer::Service kReleaseListing = renderer::Service(25);

Ptr new_entry(Machine& m, Address caller, Ptr name, u32 bucket) {
  const Ptr entry = call_service(m, caller, renderer::kAllocTag3, ShaderNameEntry::size);
  std::memset(m.ptr(entry), 0, ShaderNameEntry::size);
  routines::call_direct(m, caller, string_copy_bounded, entry, name, i32(kNameSize));
  set(m, entry, ShaderNameEntry::BucketNext{}, m.u32(kNameBuckets + 4 * bucket));
  m.set_u32(kNameBuckets + 4 * bucket, entry);
  return entry;
}

// The entry of a built-in's name becomes the current one.
void current_entry_for(Machine& m, Address caller, Ptr name, bool at_start) {
  if (at_start) {
    m.set_u32(kNameCurrent, routines::call_direct(m, caller, render_shader_name_entry, name));
    return;
  }
  const u32 bucket = shader_name_hash(m, caller, name);
  Ptr entry = find_name_entry(m, caller, name, false);
  if (entry == 0)
    entry = perform_call<Cdecl, Ptr>(m, caller, [&] { cpu::dispatch(m, kNameEntryCreate); }, name, bucket);
  m.set_u32(kNameCurrent, entry);
}

Ptr finish_builtin(Machine& m, Address caller, u32 which, bool at_start) {
  routines::call_direct(m, caller, string_copy_bounded, kShaderBuild, kBuiltinNames[which], i32(kNameSize));
  set(m, kShaderBuild, ShaderRecord::LightmapIndex{}, -1);
  current_entry_for(m, caller, kShaderBuild, at_start);
  return routines::call_direct(m, caller, render_shader_finalise);
}

void set_single_stage(Machine& m, Ptr image) {
  const Ptr stage = stage_at(kStageBuild, 0);
  set(m, bundle_at(stage, 0), TextureBundle::Images{}, image);
  set(m, stage, ShaderStage::Active{}, 1);
  set(m, stage, ShaderStage::StateBits{}, 0x100u);
}

// What a reset redoes, and the second half of the start.
void rebuild(Machine& m, Address caller, bool at_start) {
  renderer_print(m, caller, 0, kResettingText);
  m.set_u32(kNameCurrent, 0);
  for (u32 b = 0; b < kBucketCount; ++b)
    for (Ptr e = m.u32(kNameBuckets + 4 * b); e != 0; e = get(m, e, ShaderNameEntry::BucketNext{}))
      set(m, e, ShaderNameEntry::Shaders{}, 0);
  std::memset(m.ptr(kShaderBuild), 0, ShaderRecord::size);
  std::memset(m.ptr(kFogStageBuild), 0, ShaderStage::size * kStageCapacity);
  std::memset(m.ptr(kStageBuild), 0, ShaderStage::size * kStageCapacity);
  m.set_u32(kShaderCount, 0);
  m.set_u32(kFogOnlyFlag, 0);

  set_single_stage(m, m.u32(kDefaultImage));
  m.set_u32(kDefaultShader, finish_builtin(m, caller, 0, at_start));
  set_single_stage(m, m.u32(kWhiteImage));
  finish_builtin(m, caller, 1, at_start);
  set(m, kShaderBuild, ShaderRecord::SortValue{}, 15.0f);
  m.set_u32(kThirdBuiltin, finish_builtin(m, caller, 2, at_start));

  const StackBuffer file(m, 4);
  const StackBuffer cursor(m, 4);
  const StackBuffer name(m, kNameSize);
  m.set_u32(file, 0);
  if (call_service<i32>(m, caller, renderer::kLoadFile, kPrecacheFile, file.address()) == -1) {
    renderer_print(m, caller, 3, kNoPrecacheText);
  } else {
    m.set_u32(cursor, m.u32(file));
    for (;;) {
      const Ptr token = read_token(m, caller, cursor, true);
      if (m.u8(token) == 0) break;
      routines::call_direct(m, caller, string_copy_bounded, name.address(), token, i32(kNameSize));
      if (routines::call_direct(m, caller, render_shader_lookup_or_create, name.address(), -1, 1, 1, 1) == 0)
        renderer_print(m, caller, 3, kPrecacheFailedFormat, name.address());
    }
    if (m.u32(file) != 0) call_service(m, caller, renderer::kReleaseLoadedFile, m.u32(file));
  }
  routines::call_direct(m, caller, render_shader_register_named_builtins);
}

// Builds the index of every definition in the script text: a name followed
// by its braced block, which is skipped.
void index_script_text(Machine& m, Address caller) {
  const StackBuffer cursor(m, 4);
  m.set_u32(cursor, m.u32(kScriptText));
  for (;;) {
    const Ptr remembered = m.u32(cursor);
    const Ptr token = read_token(m, caller, cursor, true);
    if (m.u8(token) == 0) return;
    if (m.u8(token) == '{') {
      m.set_u32(cursor, remembered);
      routines::call_direct(m, caller, text_skip_braced_section, cursor.address());
      continue;
    }
    const Ptr entry = new_entry(m, caller, token, shader_name_hash(m, caller, token));
    m.set_u32(kNameCurrent, entry);
    set(m, entry, ShaderNameEntry::Definition{}, m.u32(cursor));
  }
}

}  // namespace

GUEST_CDECL(0x479dd0, render_shader_system_start, void, ()) {
  renderer_print(m, self, 0, kStartingText);
  m.set_u32(kNameCurrent, 0);
  std::memset(m.ptr(kNameBuckets), 0, 4 * kBucketCount);
  m.set_u32(kScriptText, 0);

  const StackBuffer count_word(m, 4);
  m.set_i32(count_word, 0);
  const Ptr list = call_service(m, self, kListDirectory, kScriptFolder, kScriptExtension, count_word.address());
  const i32 listed = m.i32(count_word);
  if (list == 0 || listed <= 0) {
    renderer_print(m, self, 3, kNoScriptsText);
  } else {
    const u32 count = std::min<u32>(u32(listed), kScriptFileLimit);
    std::vector<Ptr> buffers(count, 0);
    std::vector<u32> lengths(count, 0);
    u32 total = 0;
    {
      const StackBuffer path(m, kNameSize);
      const StackBuffer buffer(m, 4);
      for (u32 i = 0; i < count; ++i) {
        call(m, string_format_bounded, path.address(), i32(kNameSize), kPathFormat, m.u32(list + 4 * i));
        renderer_print(m, self, 2, kLoadingFormat, path.address());
        m.set_u32(buffer, 0);
        const i32 length = call_service<i32>(m, self, renderer::kLoadFile, path.address(), buffer.address());
        buffers[i] = m.u32(buffer);
        if (buffers[i] == 0) renderer::renderer_error(m, self, kErrorDrop, kCannotLoadFormat, path.address());
        lengths[i] = u32(std::max(length, 0));
        total += lengths[i];
      }
    }
    const u32 size = 2 * count + total;
    const Ptr text = call_service(m, self, renderer::kAllocTag3, size);
    m.set_u32(kScriptText, text);
    // Each file is appended as a text after the separator; nothing may pass
    // the block, whatever the separator's length.
    const std::string separator = crt::read_text(m, kFileSeparator, 16);
    u32 at = 0;
    const auto append = [&](const u8* bytes, u32 n) {
      n = std::min(n, size - 1 - at);
      std::memcpy(m.ptr(text + at), bytes, n);
      at += n;
    };
    for (u32 i = count; i-- > 0;) {
      append(reinterpret_cast<const u8*>(separator.data()), u32(separator.size()));
      append(m.ptr(buffers[i]), crt::text_length(m, buffers[i], lengths[i]));
      call_service(m, self, renderer::kReleaseLoadedFile, buffers[i]);
    }
    m.set_u8(text + at, 0);
  }
  if (list != 0) call_service(m, self, kReleaseListing, list);

  if (m.u32(kScriptText) != 0) index_script_text(m, self);
  rebuild(m, self, true);
}

GUEST_CDECL(0x47a370, render_shader_system_reset, void, ()) { rebuild(m, self, false); }

GUEST_CDECL(0x47a310, render_shader_system_shutdown, void, ()) {
  if (m.u32(kScriptText) != 0) {
    call_service(m, self, renderer::kFree, m.u32(kScriptText));
    m.set_u32(kScriptText, 0);
  }
  for (u32 b = 0; b < kBucketCount; ++b) {
    for (Ptr e = m.u32(kNameBuckets + 4 * b); e != 0;) {
      const Ptr next = get(m, e, ShaderNameEntry::BucketNext{});
      call_service(m, self, renderer::kFree, e);
      e = next;
    }
    m.set_u32(kNameBuckets + 4 * b, 0);
  }
}

GUEST_CDECL(0x47a220, render_shader_name_entry, Ptr, (Ptr name)) {
  const Ptr entry = find_name_entry(m, self, name, false);
  return entry != 0 ? entry : new_entry(m, self, name, shader_name_hash(m, self, name));
}

GUEST_CDECL(0x47a2d0, render_shader_register_named_builtins, void, ()) {
  for (u32 k = 0; k < 2; ++k)
    m.set_u32(kNamedBuiltins[k], call(m, render_shader_lookup_or_create, kNamedBuiltinNames[k], -1, 1, 1, 1));
}

}  // namespace engine
