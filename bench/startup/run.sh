#!/usr/bin/env bash
# Builds the app and the reference program (Release) and runs the start-up
# benchmark; every argument goes to run.py (e.g. --runs 20 -v).
exec "$(dirname "$0")/../build-and-run.sh" "$(dirname "$0")/run.py" "$@"
