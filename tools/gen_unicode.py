#!/usr/bin/env python3
"""Writes src/core/unicode_tables.inc from the Unicode data files of Debian's
unicode-data package. Run it again after that package changes and commit the result."""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def parse_fields(line):
    """Splits a data line into stripped fields, without its comment."""
    line = line.split('#', 1)[0].strip()
    if not line:
        return None
    return [f.strip() for f in line.split(';')]


def code_range(text):
    if '..' in text:
        a, b = text.split('..')
        return int(a, 16), int(b, 16)
    return int(text, 16), int(text, 16)


def read_property(path, name):
    """Code point ranges that have the binary property `name`."""
    ranges = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = parse_fields(line)
            if fields and fields[1] == name:
                ranges.append(code_range(fields[0]))
    if not ranges:
        sys.exit(f'{path}: no entries for {name}')
    return ranges


def read_unicode_data(path):
    """General category ranges and the simple lower- and upper-case maps {cp: mapped}."""
    categories = []
    lower = {}
    upper = {}
    first = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split(';')
            cp = int(fields[0], 16)
            name, gc = fields[1], fields[2]
            # Large blocks come as a First/Last line pair.
            if name.endswith(', First>'):
                first = cp
                continue
            start = first if name.endswith(', Last>') else cp
            first = None
            categories.append((start, cp, gc))
            if fields[13]:
                lower[cp] = int(fields[13], 16)
            if fields[12]:
                upper[cp] = int(fields[12], 16)
    return categories, lower, upper


def read_unconditional(path, column):
    """{cp: [code points]} of one mapping column of the SpecialCasing lines that carry
    no condition (1 lower, 2 title, 3 upper)."""
    full = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = parse_fields(line)
            if not fields:
                continue
            condition = fields[4] if len(fields) > 4 else ''
            if condition:
                continue
            full[int(fields[0], 16)] = [int(x, 16) for x in fields[column].split()]
    return full


def merge(ranges):
    """Sorts ranges and joins overlapping or touching ones."""
    out = []
    for a, b in sorted(ranges):
        if out and a <= out[-1][1] + 1:
            out[-1][1] = max(out[-1][1], b)
        else:
            out.append([a, b])
    return out


def lower_runs(pairs):
    """Groups (cp, lower) pairs into runs (first, count, step, delta): every
    step-th code point from first, count of them, maps to itself plus delta.
    Step 2 covers the alternating upper/lower blocks of Latin and Cyrillic."""
    runs = []
    for cp, lo in sorted(pairs.items()):
        delta = lo - cp
        if runs:
            first, count, step, d = runs[-1]
            last = first + (count - 1) * step
            if d == delta and count < 0xFFFF:
                if count == 1 and cp - first in (1, 2):
                    runs[-1] = [first, 2, cp - first, d]
                    continue
                if count > 1 and cp == last + step:
                    runs[-1][1] += 1
                    continue
        runs.append([cp, 1, 1, delta])
    return runs


def emit_rows(out, items, per_line):
    for i in range(0, len(items), per_line):
        out.append('    ' + ' '.join(items[i:i + per_line]))


def emit_ranges(out, name, ranges):
    out.append(f'constexpr Range {name}[] = {{  // {len(ranges)} ranges')
    emit_rows(out, [f'{{0x{a:04X}, 0x{b:04X}}},' for a, b in ranges], 5)
    out.append('};')
    out.append('')


def emit_runs(out, ctype, name, runs, count):
    out.append(f'constexpr {ctype} {name}[] = {{  // {len(runs)} runs, {count} code points')
    emit_rows(out, [f'{{0x{a:04X}, {n}, {s}, {d}}},' for a, n, s, d in runs], 4)
    out.append('};')
    out.append('')


def emit_special(out, ctype, name, multi, width):
    """Mappings longer than one code point, each padded with zeros to `width`."""
    out.append(f'constexpr {ctype} {name}[] = {{  // {len(multi)} entries')
    for cp, seq in sorted(multi.items()):
        to = ', '.join(f'0x{c:04X}' for c in seq + [0] * (width - len(seq)))
        out.append(f'    {{0x{cp:04X}, {{{to}}}}},')
    out.append('};')


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--data', default='/usr/share/unicode', help='folder of the Unicode data files')
    ap.add_argument('--out', default=os.path.join(HERE, '..', 'src', 'core', 'unicode_tables.inc'))
    args = ap.parse_args()
    data = lambda name: os.path.join(args.data, name)

    with open(data('DerivedCoreProperties.txt'), encoding='utf-8') as f:
        m = re.match(r'# DerivedCoreProperties-(\S+)\.txt', f.readline())
    version = m.group(1) if m else 'unknown'

    categories, simple, simple_upper = read_unicode_data(data('UnicodeData.txt'))
    tables = [
        ('kWhiteSpace', merge(read_property(data('PropList.txt'), 'White_Space'))),
        ('kAlphabetic', merge(read_property(data('DerivedCoreProperties.txt'), 'Alphabetic'))),
        ('kNumeric', merge((a, b) for a, b, gc in categories if gc in ('Nd', 'Nl', 'No'))),
        ('kCased', merge(read_property(data('DerivedCoreProperties.txt'), 'Cased'))),
        ('kCaseIgnorable', merge(read_property(data('DerivedCoreProperties.txt'), 'Case_Ignorable'))),
    ]

    # Full lower and upper case: the simple map, with SpecialCasing's unconditional lines
    # on top. Single code point results stay in the run table; longer ones get their own table.
    width = 3

    def full_mapping(simple_map, special, what):
        single = dict(simple_map)
        multi = {}
        for cp, seq in special.items():
            single.pop(cp, None)
            if len(seq) == 1:
                if seq[0] != cp:
                    single[cp] = seq[0]
            else:
                multi[cp] = seq
        if any(len(seq) > width for seq in multi.values()):
            sys.exit(f'an {what} mapping is longer than the special table holds')
        return single, multi

    special = data('SpecialCasing.txt')
    single, multi = full_mapping(simple, read_unconditional(special, 1), 'lower-case')
    runs = lower_runs(single)
    upper_single, upper_multi = full_mapping(simple_upper, read_unconditional(special, 3), 'upper-case')
    upper_runs = lower_runs(upper_single)

    out = [f'// generated by tools/gen_unicode.py from unicode-data {version}, do not edit', '']
    for name, ranges in tables:
        emit_ranges(out, name, ranges)
    emit_runs(out, 'LowerRun', 'kLowerRuns', runs, len(single))
    emit_special(out, 'LowerSpecial', 'kLowerSpecial', multi, width)
    out.append('')
    emit_runs(out, 'UpperRun', 'kUpperRuns', upper_runs, len(upper_single))
    emit_special(out, 'UpperSpecial', 'kUpperSpecial', upper_multi, width)

    with open(args.out, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(out) + '\n')
    sizes = ', '.join(f'{name} {len(r)}' for name, r in tables)
    print(f'{args.out}: {sizes}, kLowerRuns {len(runs)}, kLowerSpecial {len(multi)}, '
          f'kUpperRuns {len(upper_runs)}, kUpperSpecial {len(upper_multi)}')


if __name__ == '__main__':
    main()
