#!/bin/sh
# Strips a program as Debian strips its own: the symbols, and the compiler's notes that
# nothing at run time reads (.comment, .note). scripts/package.sh makes it CMake's strip.
exec strip --remove-section=.comment --remove-section=.note "$@"
