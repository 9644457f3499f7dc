#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as a user would get it: lintian finds
# no error or warning, the desktop entry and the metainfo validate, the manuals render, and the
# installed plotvane-snapshot, run from a scratch root, writes the picture.
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
fail() { echo "check-package: $*" >&2; exit 1; }
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "check-package: $tool is missing; skipped"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null) || fail "cpack failed"
deb=$(ls "$scratch"/plotvane_"$version"_*.deb) || fail "no plotvane_${version}_*.deb"

# What lintian says, less its remark about running as root; no error, no warning.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true)
if grep -Eq '^(E|W):' <<<"$report"; then fail "lintian: $report"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libx11-6 libxext6 libwayland-client0 libwayland-cursor0 libxkbcommon0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library (computed: $depends)"
done
# The glyphs are built in: neither FreeType nor the font files are needed to run; the snapshot
# writes its PNG with its own encoder, needing neither libpng nor zlib.
for package in libfreetype6 fonts-dejavu-core libpng16-16 zlib1g; do
  grep -q "$package" <<<"$depends" && fail "Depends names $package (computed: $depends)"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
grep -q "License: bitstream-vera" "$root/usr/share/doc/plotvane/copyright" || fail "the copyright file lacks the face's licence"
for file in usr/bin/plotvane usr/bin/plotvane-snapshot \
            usr/share/applications/org.plotvane.Plotvane.desktop \
            usr/share/metainfo/org.plotvane.Plotvane.metainfo.xml \
            usr/share/man/man1/plotvane.1.gz usr/share/man/man1/plotvane-snapshot.1.gz \
            usr/share/doc/plotvane/copyright usr/share/doc/plotvane/changelog.gz \
            usr/share/icons/hicolor/scalable/apps/plotvane.svg; do
  [ -e "$root/$file" ] || fail "the package has no /$file"
done
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/plotvane.png
  [ -e "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$icon")"
done

desktop-file-validate "$root/usr/share/applications/org.plotvane.Plotvane.desktop" || fail "desktop entry invalid"
grep -qx 'Icon=plotvane' "$root/usr/share/applications/org.plotvane.Plotvane.desktop" || fail "no Icon=plotvane"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.plotvane.Plotvane.metainfo.xml" >/dev/null ||
  fail "metainfo invalid: $(appstreamcli validate --no-net "$root/usr/share/metainfo/org.plotvane.Plotvane.metainfo.xml")"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.plotvane.Plotvane.metainfo.xml" ||
  fail "the metainfo's release is not $version"

for page in plotvane plotvane-snapshot; do
  rendered=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || fail "man $page: $(cat "$scratch/man-warnings")"
  grep -q "EXIT STATUS" <<<"$rendered" || fail "man $page has no EXIT STATUS"
done

"$root/usr/bin/plotvane-snapshot" --version | grep -qx "plotvane-snapshot $version" || fail "--version is not $version"
"$root/usr/bin/plotvane-snapshot" --do draw --whole-window --out "$scratch/installed.png" || fail "the installed tool failed"
file "$scratch/installed.png" | grep -q "PNG image data, 400 x 150" || fail "the installed tool wrote $(file -b "$scratch/installed.png")"
echo "check-package: $(basename "$deb") is lintian-clean, validates, and runs from a scratch root"
