#!/usr/bin/env bash
# Checks the cross-built Plotvane.exe: a PE32 i386 GUI executable that imports from USER32.dll
# and GDI32.dll exactly the functions the program calls, needs no DLL beyond the system's, and
# carries its icon and its version as resources.
#   check-executable.sh EXE [VERSION]
set -euo pipefail
exe=$1
version=${2:-}
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "check-executable: $*" >&2; exit 1; }

grep -q 'file format pei-i386' <<<"$dump" || fail "$exe is not a PE32 i386 image"
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$dump" || fail "$exe is not a GUI-subsystem program"

# The imported functions of one DLL, sorted, one a line.
imports_of() {
  awk -v dll="$1" '
    /DLL Name:/ { current = $3; next }
    current == dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }
    /^$/ { if (current == dll) current = "" }' <<<"$dump" | sort
}

expected_user32="AppendMenuA BeginPaint CreateMenu CreateWindowExA DefWindowProcA DispatchMessageA DrawMenuBar
EndPaint FillRect GetClientRect GetMessageA InvalidateRect LoadCursorA LoadIconA MessageBoxA PostQuitMessage
RegisterClassA SetMenu ShowWindow TranslateMessage"
expected_gdi32="CreatePen DeleteObject GetStockObject Polyline SelectObject"

for dll in USER32.dll GDI32.dll; do
  if [ "$dll" = USER32.dll ]; then want=$expected_user32; else want=$expected_gdi32; fi
  want=$(tr ' ' '\n' <<<"$want" | sed '/^$/d' | sort)
  have=$(imports_of "$dll")
  [ "$want" = "$have" ] || fail "$dll imports differ (- expected, + found):
$(diff <(echo "$want") <(echo "$have") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
done

# Only DLLs that ship with every Windows.
allowed="KERNEL32.dll msvcrt.dll USER32.dll GDI32.dll"
for dll in $(awk '/DLL Name:/ { print $3 }' <<<"$dump"); do
  grep -qiw -- "$dll" <<<"$allowed" || fail "$exe needs $dll, which is not a system DLL"
done
# Resources: an icon (type 3), its group (14) and the version information (16).
for type in 000003 00000e 000010; do
  grep -Eq "^[0-9a-f]{3}   Entry: ID: 0x$type," <<<"$dump" || fail "$exe has no resource of type 0x$type"
done
if [ -n "$version" ]; then
  strings=$(i686-w64-mingw32-strings -el "$exe")
  for text in ProductName Plotvane ProductVersion FileDescription "$version"; do
    grep -qx -- "$text" <<<"$strings" || fail "$exe's version information lacks '$text'"
  done
fi
echo "check-executable: $exe is a PE32 i386 GUI program with the expected imports, its icon and version"
