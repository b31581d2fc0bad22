#!/bin/sh
# Starting inputs for the disc image harnesses, from ISO images mastered by
# genisoimage and xorriso:   make_image_seeds.sh OUT
# Every harness puts 16 empty sectors before its input, so the seeds begin
# at the volume descriptor (sector 16); the tools' trailing padding is cut.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out/tree/Install/Zyra" "$out/tree/Deep/A/B/C" "$out/isos"
printf 'readme\n' >"$out/tree/Readme.txt"
printf 'engine' >"$out/tree/Game.exe"
head -c 3000 /dev/zero | tr '\0' 'h' >"$out/tree/Install/Data1.hdr"
printf 'pk' >"$out/tree/Install/Zyra/Pak0.pk3"
printf 'deep' >"$out/tree/Deep/A/B/C/Leaf"
: >"$out/tree/Empty"
genisoimage -quiet -iso-level 2 -D -o "$out/isos/versions.iso" "$out/tree" 2>/dev/null
genisoimage -quiet -iso-level 2 -D -N -o "$out/isos/no-versions.iso" "$out/tree" 2>/dev/null
xorriso -as mkisofs -quiet -iso-level 3 -D -allow-lowercase -o "$out/isos/lower.iso" "$out/tree" 2>/dev/null
python3 - "$out" <<'PY'
import os, sys
out = sys.argv[1]

def trimmed(iso):
    sectors = [iso[i:i + 2048] for i in range(16 * 2048, len(iso), 2048)]
    while sectors and not any(sectors[-1]):
        sectors.pop()
    return sectors

def bcd(v):
    return (v // 10) * 16 + v % 10

def raw(sector, lba, size, offset):
    address = lba + 150
    head = bytes([0] + [0xFF] * 10 + [0, bcd(address // 4500), bcd(address // 75 % 60), bcd(address % 75),
                                      1 if offset == 16 else 2])
    sub = bytes([0, 0, 8, 0] * 2) if offset != 16 else b""
    stored = head + sub + sector
    stored += bytes(2352 - len(stored))
    return stored[2352 - size:] if size == 2336 else stored

def put(harness, name, data):
    os.makedirs(os.path.join(out, harness), exist_ok=True)
    with open(os.path.join(out, harness, name), "wb") as f:
        f.write(data)

for name in ("versions", "no-versions", "lower"):
    with open(os.path.join(out, "isos", name + ".iso"), "rb") as f:
        sectors = trimmed(f.read())
    put("iso_files", name, b"".join(sectors))
    for layout, (size, offset) in enumerate(((2048, 0), (2352, 16), (2352, 24), (2336, 8))):
        stored = b"".join(raw(s, 16 + i, size, offset) if size != 2048 else s for i, s in enumerate(sectors))
        # layout, first sector, byte count, read sizes
        put("image_sectors", "%s-%d" % (name, layout), bytes([layout]) + (18).to_bytes(4, "little") +
            (5000).to_bytes(4, "little") + bytes([7, 200, 255, 3]) + stored)
        if (size, offset) == (2352, 16):
            put("image_ccd", name, stored)
        if size == 2352:
            put("image_mdf", "%s-%d" % (name, offset), stored)
    iso = b"".join(sectors)
    for i, sheet in enumerate((b'FILE "Game Disc.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n',
                               b'REM only a track\n  TRACK 01 MODE1/2352\n',
                               b'file "lower.bin" BINARY\nFILE "second.bin" BINARY\n')):
        put("image_cue", "%s-%d" % (name, i), sheet + b"\0" + iso)
PY
rm -rf "$out/tree" "$out/isos"
