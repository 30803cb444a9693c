#!/bin/sh
# The module loads in any process: no GTK (nor X) library among its needs.
if readelf -d "$1" | grep NEEDED | grep -Ei 'gtk|gdk|libX|wayland'; then
  echo "the module needs a windowing library"
  exit 1
fi
exit 0
