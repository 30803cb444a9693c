#!/bin/sh
# Loading the module runs no initialiser of the module's own: no file of it
# leaves a dynamic initialiser (the compiler's _GLOBAL__sub_I_<file>) in the
# library's start-up array. The tool-chain's own start-up code is not counted.
if ! nm "$1" >/dev/null 2>&1; then
  echo "cannot read the symbols of $1"
  exit 1
fi
found=$(nm "$1" | awk '$3 ~ /^_GLOBAL__sub_I_/ {print $3}')
if [ -n "$found" ]; then
  echo "initialisers run at load: $found"
  exit 1
fi
exit 0
