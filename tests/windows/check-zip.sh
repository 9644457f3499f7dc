#!/usr/bin/env bash
# Builds the Windows zip from a build tree and checks what a user unpacks: Plotvane.exe, the
# README as text and the licence, and that the exe inside passes the executable check.
#   check-zip.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check-zip: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null) || fail "cpack failed"
zip=$scratch/Plotvane-$version-win32.zip
[ -f "$zip" ] || fail "no Plotvane-$version-win32.zip"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
top=$scratch/unpacked/Plotvane-$version-win32
for file in Plotvane.exe README.txt LICENSE.txt; do
  [ -f "$top/$file" ] || fail "the zip has no $file"
done
grep -q "MIT License" "$top/LICENSE.txt" || fail "LICENSE.txt is not the licence"
bash "$here/check-executable.sh" "$top/Plotvane.exe" "$version"
echo "check-zip: Plotvane-$version-win32.zip holds the program, its README and its licence"
