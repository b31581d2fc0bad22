#!/usr/bin/env python3
"""Collects every translated-function declaration of a guest module into its
dispatch table, so that each entry is referenced (and linked) from one place.

usage: collect_entries.py <namespace> <output.cpp> <source or header>...
"""
import re
import sys

# Rows of a table from which a family of entries is generated
# (GUEST_TABLE_ENTRY(address, name, ...)) count as declarations too.
DECLARATION = re.compile(
    r'^\s*GUEST_(?:CDECL|STDCALL|THISCALL|FASTCALL|TABLE_ENTRY)\(\s*(0x[0-9A-Fa-f]+)\s*,\s*(\w+)', re.M)

# The declaration forms of runtime/src/cpu/guest_statics.h: each declares
# the entries at the given argument positions (after the module's type),
# named as the form names them.
FORMS = {
    'GUEST_STATIC_EVENT': ('static_event', (1, 2, 3)),
    'GUEST_STATIC_EMPTY_EVENT': ('static_event', (1, 2, 3)),
    'GUEST_CLASS_UNIT': ('class_unit', (1, 2, 3, 4)),
    'GUEST_CLASS_FACTORY': ('class_factory', (1,)),
}
FORM = re.compile(r'^\s*(' + '|'.join(FORMS) + r')\(([^;{]*?)\)\s*$', re.M | re.S)


def main():
    namespace, output, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    entries = {}
    for path in sources:
        with open(path, encoding='utf-8') as f:
            text = f.read()
        for match in DECLARATION.finditer(text):
            literal, name = match.group(1), match.group(2)
            address = int(literal, 16)
            if address in entries:
                sys.exit(f'{path}: {name} at {literal} is declared twice '
                         f'(also {entries[address][1]})')
            entries[address] = (literal, name)
        for match in FORM.finditer(text):
            prefix, positions = FORMS[match.group(1)]
            arguments = [a.strip() for a in match.group(2).split(',')]
            for position in positions:
                literal = arguments[position]
                address = int(literal, 16)
                if address in entries:
                    sys.exit(f'{path}: {prefix} at {literal} is declared twice '
                             f'(also {entries[address][1]})')
                entries[address] = (literal, f'{prefix}_{literal}')

    lines = ['// Generated from the module\'s translated-function declarations.',
             '#include "cpu/dispatch.h"', '', f'namespace {namespace} {{', '']
    for address in sorted(entries):
        lines.append(f'void guest_{entries[address][0]}(cpu::MachineState&);')
    lines += ['', 'namespace {', 'const cpu::DispatchEntry entries[] = {']
    for address in sorted(entries):
        literal, name = entries[address]
        lines.append(f'    {{{literal}, &guest_{literal}}},  // {name}')
    if not entries:
        lines.append('    {0, nullptr},')
    lines += ['};', '}  // namespace', '',
              'const cpu::DispatchTable& dispatch_table() {',
              f'  static const cpu::DispatchTable table{{entries, {len(entries)}}};',
              '  return table;', '}', '', f'}}  // namespace {namespace}', '']
    text = '\n'.join(lines)
    try:
        with open(output, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
