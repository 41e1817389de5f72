#!/usr/bin/env bash
# Builds the app and the reference program (Release) and runs the idle
# benchmark; every argument goes to run.py (e.g. --runs 3 --scenario first -v).
exec "$(dirname "$0")/../build-and-run.sh" "$(dirname "$0")/run.py" "$@"
