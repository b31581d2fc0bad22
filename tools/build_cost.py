#!/usr/bin/env python3
"""Measures what the build and the tests cost per translated function and per
test group, and projects the CI run to the project's full size.

It adds a synthetic guest module (translated functions in the shape of the
real ones, and test groups in the shape of the real tests) to a build of the
project, builds and runs it at two sizes with ccache off, and takes the
difference as the cost of the added code. The same is done for the Windows
cross build (tests under wine) unless --native-only is given.

usage: build_cost.py [--units A,B] [--today SECONDS] [--native-only]

One unit is ten translated functions in one file and one test group (a test
file of eight tests over a fixture): the full project has about 20,000
functions and 2,000 test groups, that is 2,000 units.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
FULL_UNITS = 2000
FUNCTIONS_PER_UNIT = 10
FILES_PER_SUBSYSTEM = 12


def translated_file(unit):
    """Ten translated functions of the usual kinds: float math over records,
    integer work over guest memory, and calls between them."""
    base = 0x500000 + unit * 0x400
    lines = ['// Synthetic translated code for the build-cost measurement.',
             '#include <cmath>', '', f'#include "synthetic/subsystem{unit // FILES_PER_SUBSYSTEM}/subsystem.h"', '',
             'namespace synthetic {', 'using namespace guest;', '', 'namespace {',
             f'const ImageF32 kScale{{0x{0x700000 + unit * 8:x}}};',
             f'const GlobalU32 kCounter{{0x{0x780000 + unit * 8:x}}};',
             'double read3(const Machine& m, Ptr v, int i) { return m.f32(v + 4 * i); }',
             '}  // namespace', '']
    for k in range(FUNCTIONS_PER_UNIT):
        address = base + k * 0x40
        name = f'unit{unit}_fn{k}'
        kind = k % 3
        if kind == 0:
            lines += [f'GUEST_CDECL(0x{address:x}, {name}, double, (Ptr v, Ptr out)) {{',
                      '  const double x = read3(m, v, 0), y = read3(m, v, 1), z = read3(m, v, 2);',
                      '  const double length = std::sqrt((x * x + y * y) + z * z);',
                      '  if (length != 0.0) {',
                      '    const double k = kScale(m) / length;',
                      '    m.set_f32(out, static_cast<float>(x * k));',
                      '    m.set_f32(out + 4, static_cast<float>(y * k));',
                      '    m.set_f32(out + 8, static_cast<float>(z * k));',
                      '  }',
                      '  return length;', '}', '']
        elif kind == 1:
            lines += [f'GUEST_STDCALL(0x{address:x}, {name}, u32, (Ptr record, u32 count)) {{',
                      '  u32 sum = 0;',
                      '  for (u32 i = 0; i < count; ++i) {',
                      '    const u32 value = m.u32(record + 8 + 4 * i);',
                      '    sum += (value & 0xff) == 0 ? value >> 8 : value ^ i;',
                      '  }',
                      '  m.set_u32(record + 4, sum);',
                      '  kCounter.set(m, kCounter(m) + 1);',
                      '  return sum;', '}', '']
        else:
            previous = f'unit{unit}_fn{k - 1}'
            lines += [f'GUEST_CDECL(0x{address:x}, {name}, i32, (Ptr record, i32 flags)) {{',
                      '  if (flags < 0) return -1;',
                      f'  const u32 sum = call(m, {previous}, record, u32(flags & 7));',
                      '  if ((flags & 0x10) != 0) m.set_u8(record, u8(sum));',
                      '  return i32(sum) + flags;', '}', '']
    lines.append('}  // namespace synthetic')
    return '\n'.join(lines) + '\n'


def test_file(unit):
    """One test group: a fixture that plants image data, eight tests."""
    base = 0x500000 + unit * 0x400
    suite = f'SyntheticUnit{unit}'
    lines = ['#include <array>', '#include <cmath>', '',
             f'#include "synthetic/subsystem{unit // FILES_PER_SUBSYSTEM}/subsystem.h"',
             '#include "synthetic/tests/synthetic_fixture.h"', '',
             'namespace synthetic {', 'namespace {', '',
             f'class {suite} : public SyntheticFixture {{', ' protected:',
             f'  {suite}() {{ plant_f32(0x{0x700000 + unit * 8:x}, 1.0f); }}',
             '  std::array<float, 3> vec(Ptr at) const { return {f32_at(at, 0), f32_at(at, 1), f32_at(at, 2)}; }',
             '};', '']
    for k in range(8):
        fn = f'unit{unit}_fn{(k * 3) % FUNCTIONS_PER_UNIT}'
        kind = ((k * 3) % FUNCTIONS_PER_UNIT) % 3
        lines.append(f'TEST_F({suite}, Case{k}) {{')
        if kind == 0:
            lines += ['  const Ptr v = floats({3, 0, 4});', '  const Ptr out = scratch(12);',
                      f'  EXPECT_EQ(invoke({fn}, v, out), 5.0);',
                      '  EXPECT_EQ(vec(out), (std::array<float, 3>{0.6f, 0.0f, 0.8f}));',
                      '  const Ptr zero = floats({0, 0, 0});',
                      f'  EXPECT_EQ(invoke({fn}, zero, out), 0.0);']
        elif kind == 1:
            lines += ['  const Ptr record = scratch(64);',
                      '  for (u32 i = 0; i < 4; ++i) m.set_u32(record + 8 + 4 * i, 0x100 * (i + 1));',
                      f'  EXPECT_EQ(invoke({fn}, record, 4u), 10u);',
                      '  EXPECT_EQ(m.u32(record + 4), 10u);']
        else:
            lines += ['  const Ptr record = scratch(64);',
                      f'  EXPECT_EQ(invoke({fn}, record, -3), -1);',
                      f'  EXPECT_GE(invoke({fn}, record, 0x13), 0x13);']
        lines += ['}', '']
    lines += ['}  // namespace', '}  // namespace synthetic']
    return '\n'.join(lines) + '\n'


FIXTURE = '''#pragma once

#include "synthetic/dispatch_table.h"
#include "testing/guest_fixture.h"

namespace synthetic {
using namespace guest;

class SyntheticFixture : public guest::testing::GuestFixture {
 protected:
  SyntheticFixture() : GuestFixture(synthetic::dispatch_table()) {}
};

}  // namespace synthetic
'''

TABLE_HEADER = '''#pragma once

#include "cpu/dispatch.h"

namespace synthetic {

const cpu::DispatchTable& dispatch_table();

}  // namespace synthetic
'''


SHAPES = [('Cdecl', 'double', '(Ptr, Ptr)'), ('Stdcall', 'u32', '(Ptr, u32)'), ('Cdecl', 'i32', '(Ptr, i32)')]


def subsystem_header(units):
    """The declarations of a subsystem's functions, as its own header has them."""
    lines = ['#pragma once', '', '#include "cpu/guest.h"', '', 'namespace synthetic {', '',
             'using namespace guest;', '']
    for unit in units:
        for k in range(FUNCTIONS_PER_UNIT):
            shape, result, params = SHAPES[k % 3]
            address = 0x500000 + unit * 0x400 + k * 0x40
            lines.append(f'GUEST_DECLARE(0x{address:x}, unit{unit}_fn{k}, {shape}, {result}, {params});')
    lines += ['', '}  // namespace synthetic']
    return '\n'.join(lines) + '\n'


def write_module(folder, units):
    if folder.exists():
        shutil.rmtree(folder)
    (folder / 'tests').mkdir(parents=True)
    (folder / 'dispatch_table.h').write_text(TABLE_HEADER)
    (folder / 'tests' / 'synthetic_fixture.h').write_text(FIXTURE)
    for unit in range(units):
        subsystem = folder / f'subsystem{unit // FILES_PER_SUBSYSTEM}'
        subsystem.mkdir(exist_ok=True)
        (subsystem / f'unit{unit}.cpp').write_text(translated_file(unit))
        tests = folder / 'tests' / f'subsystem{unit // FILES_PER_SUBSYSTEM}'
        tests.mkdir(exist_ok=True)
        (tests / f'unit{unit}_test.cpp').write_text(test_file(unit))
    for first in range(0, units, FILES_PER_SUBSYSTEM):
        members = range(first, min(units, first + FILES_PER_SUBSYSTEM))
        header = folder / f'subsystem{first // FILES_PER_SUBSYSTEM}' / 'subsystem.h'
        header.write_text(subsystem_header(members))


def run(command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def timed(command, **kwargs):
    start = time.monotonic()
    run(command, **kwargs)
    return time.monotonic() - start


def measure(build, configure_extra, units_list, env):
    """Seconds to build, and to run the tests of, the synthetic module at each size."""
    module = build / 'synthetic-source' / 'synthetic'
    results = []
    for units in units_list:
        write_module(module, units)
        run(['cmake', '-S', str(ROOT), '-B', str(build), '-G', 'Ninja',
             '-DCMAKE_BUILD_TYPE=RelWithDebInfo', f'-DRECOMP_SYNTHETIC_MODULE={module}',
             *configure_extra], env=env, stdout=subprocess.DEVNULL)
        # Everything is built once; writing the module again makes only it stale.
        run(['cmake', '--build', str(build)], env=env, stdout=subprocess.DEVNULL)
        write_module(module, units)
        seconds = timed(['cmake', '--build', str(build), '--target', 'test_synthetic'], env=env,
                        stdout=subprocess.DEVNULL)
        test_seconds = timed(['ctest', '-L', '^synthetic$', '-j', str(os.cpu_count()), '-Q'],
                             cwd=build, env=env)
        print(f'  {units} units: build {seconds:.1f} s, tests {test_seconds:.1f} s', flush=True)
        results.append((units, seconds, test_seconds))
    (a, build_a, tests_a), (b, build_b, tests_b) = results
    return (build_b - build_a) / (b - a), (tests_b - tests_a) / (b - a)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--units', default='40,120',
                        help='the two sizes to measure, in units (default 40,120)')
    parser.add_argument('--today', type=float,
                        help='seconds of today\'s whole CI run (default: scripts/test is timed)')
    parser.add_argument('--native-only', action='store_true')
    args = parser.parse_args()
    units = [int(u) for u in args.units.split(',')]
    env = dict(os.environ, CCACHE_DISABLE='1')
    work = ROOT / 'build-cost'

    today = args.today
    if today is None:
        print('today\'s CI run (scripts/test, ccache off):', flush=True)
        for folder in ('build', 'build-win64'):
            shutil.rmtree(ROOT / folder, ignore_errors=True)
        today = timed([str(ROOT / 'scripts' / 'test')], env=dict(
            env, RECOMP_SKIP_WINDOWS='1' if args.native_only else '0'), stdout=subprocess.DEVNULL)
        print(f'  {today:.0f} s', flush=True)

    print('native build:', flush=True)
    native = measure(work / 'native', [], units, env)
    per_unit = list(native)
    if not args.native_only:
        print('Windows build (tests under wine):', flush=True)
        toolchain = ROOT / 'cmake' / 'toolchain-mingw64.cmake'
        win_build = work / 'win64'
        win_build.mkdir(parents=True, exist_ok=True)
        run([str(ROOT / 'cmake' / 'wine-run'), str(win_build / 'wine'), shutil.which('wine')])
        windows = measure(win_build, [f'-DCMAKE_TOOLCHAIN_FILE={toolchain}'], units, env)
        per_unit = [n + w for n, w in zip(native, windows)]

    added = FULL_UNITS * (per_unit[0] + per_unit[1])
    print()
    print(f'per translated function (build): {1000 * per_unit[0] / FUNCTIONS_PER_UNIT:.1f} ms of wall time')
    print(f'per test group (build and run, with its ten functions): '
          f'{1000 * (per_unit[0] + per_unit[1]):.0f} ms of wall time')
    print(f'today\'s CI run: {today / 60:.1f} min')
    print(f'projected at {FULL_UNITS * FUNCTIONS_PER_UNIT} functions and {FULL_UNITS} test groups: '
          f'{(today + added) / 60:.1f} min')


if __name__ == '__main__':
    sys.exit(main())
