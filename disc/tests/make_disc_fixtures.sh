#!/bin/sh
# Makes the disc tests' ISO images with real mastering tools:
#   make_disc_fixtures.sh OUT
# OUT/tree is the folder put on every image (mixed-case names, a folder of
# many files, a tree 20 folders deep); versions.iso and no-versions.iso are
# made by genisoimage (upper-case names with and without ";1"), lower.iso by
# xorriso keeping the names' case.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
tree="$out/tree"
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
def put(path, size, seed):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(bytes((i * 7 + seed + (i >> 11)) & 0xFF for i in range(size)))
put("Readme.txt", 61, 1)
put("Game.exe", 5000, 2)
put("Empty.dat", 0, 3)
put("Exact.bin", 2048, 4)
put("noext", 10, 5)
put("Install/Data1.hdr", 3000, 6)
put("Install/Zyra/Pak0.pk3", 300000, 7)
for i in range(150):
    put("Many/F%03d.txt" % i, i * 13, i)
deep = ""
for level in range(1, 21):
    deep += "D%02d/" % level
    put(deep + "L%02d.txt" % level, level * 100, level)
PY
genisoimage -quiet -iso-level 2 -D -V ZYRANDER -o "$out/versions.iso" "$tree"
genisoimage -quiet -iso-level 2 -D -N -V ZYRANDER -o "$out/no-versions.iso" "$tree"
xorriso -as mkisofs -quiet -iso-level 3 -D -allow-lowercase -V zyrander -o "$out/lower.iso" "$tree" 2>/dev/null
