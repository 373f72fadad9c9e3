#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error, the AppStream data and
# the desktop entry validate, the files lie where Debian looks for them; and, as root on a
# machine where no pairview package is installed (CI), apt installs it, the program, its
# manual page and its menu entry work, and removing it leaves nothing behind.
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Errors fail (lintian's status 1, 2 when it could not check); warnings and notes are
# printed for the reader.
rc=0
lintian --tag-display-limit 0 --display-info "$deb" 2> >(grep -v 'root privileges' >&2) || rc=$?
[ "$rc" -eq 0 ] || { echo "lintian failed (status $rc)"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "no computed dependencies"; exit 1; }
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.pairview.Pairview.metainfo.xml"
desktop-file-validate "$work/root/usr/share/applications/pairview.desktop"
for f in usr/bin/pairview usr/share/man/man1/pairview.1.gz usr/share/doc/pairview/copyright \
  usr/share/doc/pairview/changelog.gz usr/share/bash-completion/completions/pairview \
  usr/share/icons/hicolor/scalable/apps/pairview.svg; do
  [ -f "$work/root/$f" ] || { echo "missing from the package: /$f"; exit 1; }
done
for size in 16 22 24 32 48 64 128 256; do
  file "$work/root/usr/share/icons/hicolor/${size}x$size/apps/pairview.png" |
    grep -q "PNG image data, $size x $size" || { echo "no ${size}x$size icon"; exit 1; }
done

status() { dpkg-query -W -f='${Status}' pairview 2>/dev/null || true; }
before=$(status)
if [ "$(id -u)" -ne 0 ] || { [ -n "$before" ] && [ "$before" != "unknown ok not-installed" ]; }; then
  echo "package built and checked; not installed (needs root and no pairview package installed)"
  exit 0
fi
remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pairview >/dev/null 2>&1 || true; }
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg -L pairview | sort >"$work/files"
[ "$(/usr/bin/pairview --version)" = "pairview 1.0" ] || { echo "pairview --version is wrong"; exit 1; }
MANPAGER=cat man pairview 2>/dev/null | grep -q -- --check || { echo "man pairview shows no page"; exit 1; }
desktop-file-validate /usr/share/applications/pairview.desktop
remove
case $(status) in "" | *not-installed) ;; *) echo "pairview not removed: $(status)"; exit 1 ;; esac
# A folder may stay where another package or another file still uses it.
while read -r f; do
  [ -e "$f" ] || continue
  if [ ! -d "$f" ] || { [ -z "$(ls -A "$f")" ] && ! dpkg -S "$f" >/dev/null 2>&1; }; then
    echo "left behind after removal: $f"
    exit 1
  fi
done <"$work/files"
echo "package installed, used and removed"
