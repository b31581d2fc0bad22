// Cost of a game OpenGL call forwarded to the driver: the guest's call of
// the import thunk, the argument words read from the guest stack and the
// call through the filled driver-entry slot, against a direct native call
// of the same no-op driver function. Four layouts: one integer, four
// floats, nine words ending in a pointer, six doubles.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/dispatch.h"
#include "host/gl/gl_api.h"
#include "host/mod/imports.h"
#include "host/opengl/gl_entry_cache.h"
#include "host/opengl/gl_forwarding.h"
#include "sys/guest_memory.h"

namespace {

using namespace gl;
using host::opengl::GlProc;

__attribute__((noinline)) void RECOMP_GLAPI clear(GLbitfield mask) { benchmark::DoNotOptimize(mask); }
__attribute__((noinline)) void RECOMP_GLAPI clear_color(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  benchmark::DoNotOptimize(r);
  benchmark::DoNotOptimize(g);
  benchmark::DoNotOptimize(b);
  benchmark::DoNotOptimize(a);
}
__attribute__((noinline)) void RECOMP_GLAPI tex_image_2d(GLenum target, GLint level, GLint internal, GLsizei w,
                                                         GLsizei h, GLint border, GLenum format, GLenum type,
                                                         const void* pixels) {
  benchmark::DoNotOptimize(target + level + internal + w + h + border + format + type);
  benchmark::DoNotOptimize(pixels);
}
__attribute__((noinline)) void RECOMP_GLAPI ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n,
                                                  GLdouble f) {
  benchmark::DoNotOptimize(l + r + b + t + n + f);
}

GlProc driver(const char* name) {
  const std::string n(name);
  if (n == "glClear") return reinterpret_cast<GlProc>(&clear);
  if (n == "glClearColor") return reinterpret_cast<GlProc>(&clear_color);
  if (n == "glTexImage2D") return reinterpret_cast<GlProc>(&tex_image_2d);
  if (n == "glOrtho") return reinterpret_cast<GlProc>(&ortho);
  return nullptr;
}

struct Machine {
  sys::GuestMemory memory;
  cpu::MachineState m;
  Machine() {
    m.mem_base = memory.base();
    host::opengl::gl_proc_loader = driver;
  }
};

Machine& machine() {
  static Machine machine;
  return machine;
}

std::uint32_t low_of(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d)); }
std::uint32_t high_of(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32); }

// The guest's call: the words and a return address on the stack, then the thunk.
void forwarded(benchmark::State& state, const char* name, const std::vector<std::uint32_t>& words) {
  cpu::MachineState& m = machine().m;
  const cpu::GuestAddress thunk =
      host::add_thunk(m, std::string("opengl32.dll!") + name, host::opengl::resolve_opengl(name));
  const std::uint32_t esp = cpu::kInitialEsp;
  m.esp = esp;
  for (auto it = words.rbegin(); it != words.rend(); ++it) m.push32(*it);
  m.push32(0x00401000);
  const std::uint32_t at_call = m.esp;
  cpu::dispatch(m, thunk);  // fills the slot
  for (auto _ : state) {
    m.esp = at_call;
    cpu::dispatch(m, thunk);
  }
  benchmark::DoNotOptimize(m.esp);
}

void BM_ForwardedOneInteger(benchmark::State& state) { forwarded(state, "glClear", {0x4100}); }
void BM_DirectOneInteger(benchmark::State& state) {
  void(RECOMP_GLAPI* volatile function)(GLbitfield) = clear;
  for (auto _ : state) function(0x4100);
}

void BM_ForwardedFourFloats(benchmark::State& state) {
  forwarded(state, "glClearColor", {0x3F800000, 0x3F000000, 0, 0x3F800000});
}
void BM_DirectFourFloats(benchmark::State& state) {
  void(RECOMP_GLAPI* volatile function)(GLclampf, GLclampf, GLclampf, GLclampf) = clear_color;
  for (auto _ : state) function(1.0f, 0.5f, 0.0f, 1.0f);
}

void BM_ForwardedNineWords(benchmark::State& state) {
  forwarded(state, "glTexImage2D", {0x0DE1, 0, 4, 256, 256, 0, 0x1908, 0x1401, 0x00500000});
}
void BM_DirectNineWords(benchmark::State& state) {
  void(RECOMP_GLAPI* volatile function)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                        const void*) = tex_image_2d;
  const void* pixels = machine().m.mem_base + 0x00500000;
  for (auto _ : state) function(0x0DE1, 0, 4, 256, 256, 0, 0x1908, 0x1401, pixels);
}

void BM_ForwardedSixDoubles(benchmark::State& state) {
  forwarded(state, "glOrtho",
            {low_of(0.0), high_of(0.0), low_of(640.0), high_of(640.0), low_of(480.0), high_of(480.0),
             low_of(0.0), high_of(0.0), low_of(-1.0), high_of(-1.0), low_of(1.0), high_of(1.0)});
}
void BM_DirectSixDoubles(benchmark::State& state) {
  void(RECOMP_GLAPI* volatile function)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) = ortho;
  for (auto _ : state) function(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
}

BENCHMARK(BM_DirectOneInteger);
BENCHMARK(BM_ForwardedOneInteger);
BENCHMARK(BM_DirectFourFloats);
BENCHMARK(BM_ForwardedFourFloats);
BENCHMARK(BM_DirectNineWords);
BENCHMARK(BM_ForwardedNineWords);
BENCHMARK(BM_DirectSixDoubles);
BENCHMARK(BM_ForwardedSixDoubles);

}  // namespace
