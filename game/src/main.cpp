#include <cstdio>

int main(int argc, char** argv) {
  std::puts("Zyrander: the runtime's start-up is not built yet.");
  return 0;
}
