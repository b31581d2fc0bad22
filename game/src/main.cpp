#include <cstdio>

#include "sys/platform.h"

int main(int argc, char** argv) {
  sys::use_binary_standard_streams();
  std::puts("Zyrander: the runtime's start-up is not built yet.");
  return 0;
}
