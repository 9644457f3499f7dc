#!/usr/bin/env bash
# Builds the programs and the Debian package twice from copies of the same sources, in
# directories of different names and depths, with different file times, time zones and locales,
# and checks that plotvane, plotvane-snapshot and the .deb are byte-identical.
#   check-reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() { echo "check-reproducible: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The release's time stands for every time the package holds.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date -d 2026-12-23 +%s)
build() {  # DIR TZ LOCALE FILE-DATE
  local dir=$1
  mkdir -p "$dir"
  # The sources as they are now: the tracked files and the new ones not ignored.
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | (cd "$dir" && tar -xf -)
  find "$dir" -exec touch -h -d "$4" {} +
  (
    cd "$dir"
    export TZ=$2 LC_ALL=$3 LANG=$3
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTVANE_WERROR=ON -DPLOTVANE_TESTS=OFF >/dev/null
    cmake --build build -j "$(nproc)" --target plotvane plotvane-snapshot manuals >/dev/null
    (cd build && cpack -G DEB >/dev/null)
  ) || fail "the build in $dir failed"
}
build "$scratch/first/plotvane" UTC C.UTF-8 "2021-01-02 03:04:05"
build "$scratch/second/a/deeper/copy-of-plotvane" Pacific/Kiritimati POSIX "2024-06-07 08:09:10"
same=1
for file in build/shell/plotvane build/tools/plotvane-snapshot; do
  cmp -s "$scratch/first/plotvane/$file" "$scratch/second/a/deeper/copy-of-plotvane/$file" || { echo "check-reproducible: $file differs" >&2; same=0; }
done
debs=("$scratch"/first/plotvane/build/plotvane_*.deb "$scratch"/second/a/deeper/copy-of-plotvane/build/plotvane_*.deb)
[ ${#debs[@]} -eq 2 ] || fail "no .deb from each build"
if ! cmp -s "${debs[0]}" "${debs[1]}"; then
  echo "check-reproducible: the .deb differs" >&2
  command -v diffoscope >/dev/null && diffoscope "${debs[0]}" "${debs[1]}" >&2 || true
  same=0
fi
[ $same -eq 1 ] || exit 1
echo "check-reproducible: plotvane, plotvane-snapshot and the .deb are byte-identical"
