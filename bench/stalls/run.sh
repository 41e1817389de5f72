#!/usr/bin/env bash
# Builds the app and the stall probe (Release) and runs the stall benchmark;
# every argument goes to run.py (e.g. --runs 10). The build directory is
# BUILD_DIR, by default build-bench in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
"$root/scripts/install-deps" --test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target ostrevan-desktop stall_probe
exec /usr/bin/python3 "$(dirname "$0")/run.py" --app "$build/ostrevan-desktop" --probe "$build/bench/stalls/stall-probe.so" "$@"
