#!/usr/bin/env bash
# Checks the Debian package that `cmake --workflow --preset package` left in build-package/:
# lintian, the desktop entry, the AppStream data and the manual pages as they ship, what the
# package holds, and the unpacked programs themselves: the command line's version, and a harvest
# of the unpacked demo course site by the unpacked command line.
set -euo pipefail
cd "$(dirname "$0")/.."

log() { printf 'package: %s\n' "$*"; }
fail() {
  printf 'package: FAILED: %s\n' "$*" >&2
  exit 1
}

packages=(build-package/*.deb)
((${#packages[@]} == 1)) && [ -f "${packages[0]}" ] ||
  fail "expected one .deb in build-package/, found: ${packages[*]}"
package=${packages[0]}
version=$(dpkg-deb --field "$package" Version)
log "$package, version $version"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/course-harvest-package.XXXXXX")
site_pid=
clean_up() {
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap clean_up EXIT

log "lintian"
lintian --fail-on error,warning --display-info "$package"

log "contents"
dpkg-deb --contents "$package" >"$scratch/contents"
if grep -E '/(tests?|bench|fuzz)/|_test|_bench' "$scratch/contents"; then
  fail "the package holds tests or benchmarks"
fi
root="$scratch/root"
dpkg-deb --extract "$package" "$root"
if grep -rlF "$PWD" "$root"; then
  fail "the package holds paths of the build tree"
fi

log "desktop entry and AppStream data"
desktop_entries=("$root"/usr/share/applications/*.desktop)
((${#desktop_entries[@]} == 1)) || fail "expected one desktop entry"
desktop_entry=${desktop_entries[0]}
app_id=$(basename "$desktop_entry" .desktop)
desktop-file-validate "$desktop_entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
grep -qx "Icon=$app_id" "$desktop_entry" || fail "the desktop entry's icon is not $app_id"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop_entry")
[ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, not shipped"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file --brief "$icon" | grep -q "PNG image data, $size x $size" ||
    fail "no ${size}x${size} PNG icon"
done
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the AppStream data launches nothing"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream data has no release $version"

log "manual pages"
for program in "$root"/usr/bin/*; do
  page="$root/usr/share/man/man1/$(basename "$program").1.gz"
  [ -f "$page" ] || fail "no manual page for $(basename "$program")"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

log "the unpacked command line"
cli="$root/usr/bin/course-harvest-cli"
[ "$("$cli" --version)" = "course-harvest-cli $version" ] || fail "wrong version: $("$cli" --version)"

# Port 0: the site takes a free port and prints its course address, then one line per lesson:
# "lesson", number, title and video address, tab-separated.
"$root/usr/bin/demo-course-site" --port 0 --list >"$scratch/site.out" &
site_pid=$!
for _ in $(seq 100); do
  grep -q '^demo course site: http://' "$scratch/site.out" && break
  kill -0 "$site_pid" 2>/dev/null || fail "the unpacked demo course site ended"
  sleep 0.1
done
course_address=$(sed -n 's/^demo course site: //p' "$scratch/site.out")
[ -n "$course_address" ] || fail "the unpacked demo course site printed no address"
sed -n 's/^lesson\t//p' "$scratch/site.out" >"$scratch/expected.tsv"
lessons=$(wc -l <"$scratch/expected.tsv")
((lessons > 0)) || fail "the demo course site listed no lessons"

status=0
"$cli" --jobs 4 "$course_address" >"$scratch/harvest.tsv" || status=$?
((status == 0)) || fail "course-harvest-cli $course_address exited with $status"
harvested=$(wc -l <"$scratch/harvest.tsv")
((harvested == lessons)) || fail "harvested $harvested lines, the site serves $lessons lessons"
diff -u "$scratch/expected.tsv" "$scratch/harvest.tsv" || fail "the harvest differs from the site"
log "harvested $harvested lessons from $course_address"
log "passed"
