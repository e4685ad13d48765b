#!/usr/bin/env bash
# Checks the Debian package built in BUILD (default build): its files, dependencies and desktop
# metadata; then installs it with apt, runs both programs from /usr/bin and removes it again.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "package-check: $*" >&2
  exit 1
}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(realpath "$build/velmora_${version}_$(dpkg --print-architecture).deb")
[ -f "$deb" ] || fail "no package $deb"
echo "package-check: $deb"

# Exactly these files, nothing else (no test programs, no build leftovers).
expected=$(sort <<'FILES'
/usr/bin/velmora
/usr/bin/velmora-cli
/usr/lib/udev/rules.d/60-velmora-modem.rules
/usr/lib/velmora/velmora-mail.so
/usr/lib/velmora/velmora-phonenumbers.so
/usr/share/applications/velmora.desktop
/usr/share/bash-completion/completions/velmora-cli
/usr/share/doc/velmora/copyright
/usr/share/icons/hicolor/128x128/apps/velmora.png
/usr/share/icons/hicolor/256x256/apps/velmora.png
/usr/share/icons/hicolor/48x48/apps/velmora.png
/usr/share/icons/hicolor/64x64/apps/velmora.png
/usr/share/icons/hicolor/scalable/apps/velmora.svg
/usr/share/man/man1/velmora-cli.1.gz
/usr/share/man/man1/velmora.1.gz
/usr/share/metainfo/velmora.metainfo.xml
/usr/share/velmora/index1.htm
/usr/share/velmora/modem.htm
FILES
)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
if [ "$files" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$files") >&2 || true
  fail "the package's files differ from the list above (< expected, > packaged)"
fi

# Libraries found by dpkg-shlibdeps, plus what the programs load at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package-check: Depends: $depends"
for dep in libc6 libqt6core6 libqt6widgets6 libqt6serialport6 libsodium23 fonts-wqy-microhei \
  qt6-translations-l10n libqt6svg6 libarchive13 libvmime1 libqt6sql6-psql "libphonenumber8(-protobuf[0-9]+)?" libgeocoding8; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

# Control fields a user and apt read: no placeholder, a maintainer who can be written to.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<<"$maintainer" || fail "Maintainer is not 'Name <address>': $maintainer"
homepage=$(dpkg-deb -f "$deb" Homepage || true)
if [ -n "$homepage" ]; then
  grep -Eq '^https?://[^/]+' <<<"$homepage" || fail "Homepage is not a web address: $homepage"
fi
if dpkg-deb -f "$deb" | grep -Eiq 'example\.(com|org|net)'; then
  fail "a control field holds a placeholder address"
fi

tree=$(mktemp -d)
home=$(mktemp -d)
cleanup() {
  rm -rf "$tree" "$home"
  if [ -n "${installed:-}" ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y velmora >/dev/null || true
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/velmora.desktop"
appstreamcli validate --no-net "$tree/usr/share/metainfo/velmora.metainfo.xml"
for size in 48 64 128 256; do
  file "$tree/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size} px icon is not a ${size} x ${size} PNG"
done
for page in velmora velmora-cli; do
  zcat "$tree/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH NAME' || fail "manual page $page(1) unreadable"
done
bash -n "$tree/usr/share/bash-completion/completions/velmora-cli"
# The pages opened while no web home page is set: UTF-8, and they say so to the browser.
for page in index1.htm modem.htm; do
  iconv -f UTF-8 -t UTF-8 "$tree/usr/share/velmora/$page" >/dev/null || fail "$page is not UTF-8"
  grep -q '<meta charset="utf-8">' "$tree/usr/share/velmora/$page" || fail "$page does not name its charset"
done
copyright="$tree/usr/share/doc/velmora/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -q '^Files: \*' "$copyright" && grep -q '^License: ' "$copyright" || fail "the copyright file names no files or licence"

# Installed as a user would install it.
if dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'install ok installed'; then
  fail "velmora is already installed here; remove it first (this check would replace it)"
fi
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$deb"
[ "$(/usr/bin/velmora-cli --version)" = "velmora-cli $version" ] || fail "velmora-cli --version"
[ "$(/usr/bin/velmora --version)" = "Velmora $version" ] || fail "velmora --version"
# The mail engine, loaded at the first mail, with every library it needs installed.
! ldd /usr/lib/velmora/velmora-mail.so | grep -q 'not found' || fail "the mail engine lacks a library"
# The number module, loaded at the first number, likewise; the place of a number proves its data.
! ldd /usr/lib/velmora/velmora-phonenumbers.so | grep -q 'not found' || fail "the number module lacks a library"
/usr/bin/velmora-cli --help | grep -q '^usage: velmora-cli' || fail "velmora-cli --help"
/usr/bin/velmora --help | grep -q -- '--data' || fail "velmora --help"
python3 "$root/scripts/check_manpages.py" /usr/bin/velmora /usr/bin/velmora-cli /usr/share/man/man1 \
  /usr/share/bash-completion/completions/velmora-cli ||
  fail "the installed manual pages disagree with the programs"
diff "$root/packaging/check/list.txt" <(/usr/bin/velmora-cli --data "$root/packaging/check/Data" list) ||
  fail "velmora-cli --data list"
# Without --data an installed program reads the user's data folder.
mkdir -p "$home/share/velmora"
cp -r "$root/packaging/check/Data" "$home/share/velmora/"
diff "$root/packaging/check/list.txt" <(XDG_DATA_HOME="$home/share" /usr/bin/velmora-cli list) ||
  fail "velmora-cli list in \$XDG_DATA_HOME/velmora/Data"
[ ! -e /usr/bin/Data ] || fail "a Data folder appeared in /usr/bin"

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -q velmora
installed=
[ ! -e /usr/bin/velmora ] && [ ! -e /usr/bin/velmora-cli ] || fail "the programs are still there after removal"
echo "package-check: ok"
