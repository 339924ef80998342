#!/usr/bin/env bash
# Copies the icons named in shell/icons.cpp from the pinned release of the
# icon set into shell/icons/, with its licence. Run it after adding a line to
# the table there; the build itself never fetches anything.
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.87.0  # lucide-static, ISC
out=shell/icons
files=$(sed -n 's/^ *{"[A-Za-z]*", "\([a-z0-9-]*\)"},.*/\1/p' shell/icons.cpp | sort -u)
[ -n "$files" ] || { echo "no icon names found in shell/icons.cpp" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "lucide-static@$version" >/dev/null && tar xzf "lucide-static-$version.tgz")

rm -f "$out"/*.svg
mkdir -p "$out"
for f in $files; do
  cp "$work/package/icons/$f.svg" "$out/$f.svg"
done
cp "$work/package/LICENSE" "$out/LICENSE"
echo "lucide-static $version: $(echo "$files" | wc -l) icons in $out"
