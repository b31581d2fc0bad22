// Four-dimensional lattice noise: random values at integer points, reached
// through a permutation table, interpolated linearly along each axis.
#include "engine/crt/crt.h"
#include "engine/common/image_data.h"
#include "engine/renderer/front/front.h"

namespace engine {

using namespace renderer::front;

namespace {

const ImageF32 kLatticeScale{kRandomFractionScale};
const ImageF64 kLatticeOne{kOneD};
const ImageF32 kPermutationScale{0x4d5f74};
const ImageF32 kOne{kOneF};

u32 perm(const Machine& m, i32 i) { return m.u32(kNoisePermutation + 4 * (u32(i) & 255)); }

double lattice_value(const Machine& m, i32 x, i32 y, i32 z, i32 t) {
  const u32 index = perm(m, x + i32(perm(m, y + i32(perm(m, z + i32(perm(m, t)))))));
  return m.f32(kNoiseLattice + 4 * (index & 255));
}

}  // namespace

GUEST_CDECL(0x47c0d0, render_noise_init, void, ()) {
  call(m, crt_srand, 1001u);
  for (u32 i = 0; i < 256; ++i) {
    const double r = call(m, crt_rand);
    m.set_f32(kNoiseLattice + 4 * i, to_f32(2.0 * (r * double(kLatticeScale(m))) - kLatticeOne(m)));
    const double p = call(m, crt_rand);
    m.set_u32(kNoisePermutation + 4 * i, u32(ftol(p * double(kPermutationScale(m)))) & 255);
  }
}

GUEST_CDECL(0x47c140, render_noise_4d, double, (float x, float y, float z, float t)) {
  const float c[4] = {x, y, z, t};
  i32 ic[4];
  double fc[4];
  for (int k = 0; k < 4; ++k) {
    ic[k] = ftol(call(m, crt_floor, double(c[k])));
    fc[k] = double(c[k]) - double(ic[k]);
  }
  const double one = kOne(m);
  const double bx = one - fc[0], by = one - fc[1], bz = one - fc[2];
  const auto lerp = [](double p, double q, double back, double w) { return p * back + q * w; };
  float slice[2];
  for (int e = 0; e < 2; ++e) {
    const i32 it = ic[3] + e;
    double layer[2];
    for (int dz = 0; dz < 2; ++dz) {
      const i32 iz = ic[2] + dz;
      const double row0 = lerp(lattice_value(m, ic[0], ic[1], iz, it), lattice_value(m, ic[0] + 1, ic[1], iz, it), bx, fc[0]);
      const double row1 =
          lerp(lattice_value(m, ic[0], ic[1] + 1, iz, it), lattice_value(m, ic[0] + 1, ic[1] + 1, iz, it), bx, fc[0]);
      layer[dz] = lerp(row0, row1, by, fc[1]);
    }
    slice[e] = to_f32(lerp(layer[0], layer[1], bz, fc[2]));
  }
  return lerp(slice[0], slice[1], one - fc[3], fc[3]);
}

}  // namespace engine
