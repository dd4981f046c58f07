#!/bin/sh
# Idle CPU: the reader at its magazine menu beside less on a file, 5 s each, printed.
exec "$(dirname "$0")/run.sh" --idle "$@"
