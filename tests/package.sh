#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error, the AppStream data and
# the desktop entry validate, the files lie where Debian looks for them; and, as root on a
# machine where no pairview package is installed (CI), apt installs it, the program, its
# manual page and its menu entry work, and removing it leaves nothing behind. With a second
# package, pairview-mpi's: the same, and the desktop's package needs no MPI.
# usage: tests/package.sh PAIRVIEW_DEB [PAIRVIEW_MPI_DEB]
set -euo pipefail
deb=$(realpath "$1")
mpideb=${2:+$(realpath "$2")}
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

if [ -n "$mpideb" ]; then
  rc=0
  lintian --tag-display-limit 0 --display-info "$mpideb" 2> >(grep -v 'root privileges' >&2) || rc=$?
  [ "$rc" -eq 0 ] || { echo "lintian failed on the MPI package (status $rc)"; exit 1; }
  if dpkg-deb -f "$deb" Depends | grep -q mpi; then echo "the desktop's package depends on MPI"; exit 1; fi
  dpkg-deb -f "$mpideb" Depends | grep -q libopenmpi || { echo "the MPI package lacks MPI"; exit 1; }
  dpkg-deb -c "$deb" | grep -q pairview-mpi && { echo "the desktop's package holds pairview-mpi"; exit 1; }
  dpkg-deb -x "$mpideb" "$work/mpi"
  for f in usr/bin/pairview-mpi usr/share/man/man1/pairview-mpi.1.gz \
    usr/share/doc/pairview-mpi/copyright usr/share/doc/pairview-mpi/changelog.gz; do
    [ -f "$work/mpi/$f" ] || { echo "missing from the MPI package: /$f"; exit 1; }
  done
fi

status() { dpkg-query -W -f='${Status}' "${1:-pairview}" 2>/dev/null || true; }
before=$(status)
if [ "$(id -u)" -ne 0 ] || { [ -n "$before" ] && [ "$before" != "unknown ok not-installed" ]; }; then
  echo "package built and checked; not installed (needs root and no pairview package installed)"
  exit 0
fi
remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${1:-pairview}" >/dev/null 2>&1 || true; }
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg -L pairview | sort >"$work/files"
[ "$(/usr/bin/pairview --version)" = "pairview 1.0" ] || { echo "pairview --version is wrong"; exit 1; }
MANPAGER=cat man pairview 2>/dev/null | grep -q -- --check || { echo "man pairview shows no page"; exit 1; }
desktop-file-validate /usr/share/applications/pairview.desktop
# removed NAME: the package is gone and has left nothing behind (a folder may stay where
# another package or another file still uses it).
removed() {
  remove "$1"
  case $(status "$1") in "" | *not-installed) ;; *) echo "$1 not removed: $(status "$1")"; exit 1 ;; esac
  while read -r f; do
    [ -e "$f" ] || continue
    if [ ! -d "$f" ] || { [ -z "$(ls -A "$f")" ] && ! dpkg -S "$f" >/dev/null 2>&1; }; then
      echo "left behind after removal: $f"
      exit 1
    fi
  done <"$work/files"
}
removed pairview
echo "package installed, used and removed"
[ -n "$mpideb" ] || exit 0
case $(status pairview-mpi) in "" | *not-installed) ;; *) echo "pairview-mpi already installed: not installed again"; exit 0 ;; esac
trap 'remove pairview-mpi; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$mpideb" >/dev/null
dpkg -L pairview-mpi | sort >"$work/files"
mkdir -p "$work/A/d" "$work/B/d" && echo 1 >"$work/A/d/f" && echo 2 >"$work/B/d/f"
rc=0
mpirun -q --allow-run-as-root --oversubscribe -np 2 /usr/bin/pairview-mpi --check -q "$work/A" "$work/B" || rc=$?
[ "$rc" = 1 ] || { echo "pairview-mpi from the package: status $rc, not 1"; exit 1; }
MANPAGER=cat man pairview-mpi 2>/dev/null | grep -q -- mpirun || { echo "man pairview-mpi shows no page"; exit 1; }
removed pairview-mpi
echo "MPI package installed, used and removed"
