#!/bin/sh
# Installs the build into a temporary prefix and checks what landed there: the program and its
# library side by side, the link on the PATH, the icon, and a desktop entry that validates and
# registers the tvk scheme.
set -eu
cmake="$1"
build="$2"
validate="$3"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for path in lib/tovik/Orvane lib/tovik/libApp.so lib/tovik/libOrvaneMedia.so bin/Orvane \
            share/icons/hicolor/scalable/apps/tovik.svg share/applications/tovik.desktop; do
  [ -e "$prefix/$path" ] || { echo "missing $path"; exit 1; }
done
"$validate" "$prefix/share/applications/tovik.desktop"
grep -q '^MimeType=x-scheme-handler/tvk;' "$prefix/share/applications/tovik.desktop"
# The installed program finds its library beside itself (started through the link, the loader
# resolves $ORIGIN to the real file's folder; ldd does not, so it is asked about the file).
[ "$(readlink "$prefix/bin/Orvane")" = ../lib/tovik/Orvane ] || { echo "bad link"; exit 1; }
if ldd "$prefix/lib/tovik/Orvane" | grep -q 'libApp.so => not found'; then
  echo "Orvane does not find libApp.so"
  exit 1
fi
