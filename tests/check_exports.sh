#!/bin/sh
# The module's dynamic symbol table holds the three entry points and nothing else.
got=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$got" != "GetMoxVersion RegisterEmitter RegisterParticle " ]; then
  echo "unexpected exports: $got"
  exit 1
fi
