// The parser's static context and pool: the reader is made once at start
// and destroyed at exit; the pool is emptied before a parse and its fill
// level set back after one.
#include <cstring>

#include "engine/crt/crt.h"
#include "engine/models/definition_reader.h"
#include "engine/models/model_parse.h"

namespace engine {

GUEST_CDECL(0x44a340, model_parse_context_construct, Ptr, ()) {
  call(m, reader_construct, kModelParseReader);
  return kModelParseContext;
}

GUEST_CDECL(0x44a360, model_parse_context_destroy, void, ()) { call(m, reader_destroy, kModelParseReader); }

GUEST_CDECL(0x44a330, model_parse_static_init, void, ()) {
  call(m, model_parse_context_construct);
  call(m, crt_atexit, decltype(model_parse_context_destroy())::address);
}

GUEST_CDECL(0x44a3a0, model_parse_pool_clear, void, ()) {
  std::memset(m.ptr(kModelParsePool), 0, kModelParsePoolBytes);
  m.set_u32(kModelParsePoolUsed, 0);
}

GUEST_CDECL(0x44a3c0, model_parse_pool_reset, void, ()) { m.set_u32(kModelParsePoolUsed, 0); }

}  // namespace engine
