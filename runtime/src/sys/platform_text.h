// Texts that both platform variants give alike.
#pragma once

#include <string>

#include "sys/platform.h"

namespace sys::detail {

// The processor this build runs on; a build runs only on its own kind.
inline const char* processor_name() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__) || defined(_M_ARM)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "ppc64";
#else
  return "unknown processor";
#endif
}

// Why something that isn't a regular file can't be read as one.
inline std::string refused_kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::Folder: return "a folder, not a file";
    case FileKind::Pipe: return "a named pipe, not a file";
    case FileKind::Device: return "a device, not a file";
    case FileKind::Socket: return "a socket, not a file";
    default: return "not a regular file";
  }
}

}  // namespace sys::detail
