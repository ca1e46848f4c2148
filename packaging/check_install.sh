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
for path in lib/tovik/Orvane lib/tovik/orvane-share lib/tovik/libApp.so \
            lib/tovik/libOrvaneMedia.so lib/tovik/libOrvaneSound.so bin/Orvane bin/orvane-share \
            share/icons/hicolor/scalable/apps/tovik.svg share/applications/tovik.desktop \
            share/applications/tovik-share.desktop; do
  [ -e "$prefix/$path" ] || { echo "missing $path"; exit 1; }
done
"$validate" "$prefix/share/applications/tovik.desktop"
grep -q '^MimeType=x-scheme-handler/tvk;' "$prefix/share/applications/tovik.desktop"
# The share entry: under Open With only.
share="$prefix/share/applications/tovik-share.desktop"
"$validate" "$share"
grep -q '^Exec=orvane-share %F$' "$share"
grep -q '^NoDisplay=true$' "$share"
# The types a user sends (pictures, videos, sound, text, documents, archives, folders); never
# "any file", which would offer the share for every file the desktop does not know.
grep -q '^MimeType=.*image/jpeg;.*video/mp4;.*audio/mpeg;.*text/plain;.*application/pdf;.*application/zip;.*inode/directory;' "$share"
if grep -q 'application/octet-stream' "$share"; then
  echo "the share entry claims application/octet-stream"
  exit 1
fi
[ "$(readlink "$prefix/bin/orvane-share")" = ../lib/tovik/orvane-share ] || { echo "bad share link"; exit 1; }
# The installed program finds its library beside itself (started through the link, the loader
# resolves $ORIGIN to the real file's folder; ldd does not, so it is asked about the file).
[ "$(readlink "$prefix/bin/Orvane")" = ../lib/tovik/Orvane ] || { echo "bad link"; exit 1; }
if ldd "$prefix/lib/tovik/Orvane" | grep -q 'libApp.so => not found'; then
  echo "Orvane does not find libApp.so"
  exit 1
fi
