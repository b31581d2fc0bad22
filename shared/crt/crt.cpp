#include "shared/crt/crt.h"

#include "sys/fatal.h"

namespace crt {

Runtime& runtime(Machine& m) {
  if (m.crt_runtime == nullptr) sys::fatal_error("the guest C runtime has no host services attached");
  return *m.crt_runtime;
}

}  // namespace crt
