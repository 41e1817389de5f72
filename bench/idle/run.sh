#!/usr/bin/env bash
# Builds the app and the reference program (Release) and runs the idle
# benchmark. The build directory is BUILD_DIR, by default build-bench in the
# repository; every argument goes to run.py (e.g. --runs 3 --scenario first -v).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target ostrevan-desktop startup_reference
exec /usr/bin/python3 "$root/bench/idle/run.py" \
  --app "$build/ostrevan-desktop" --reference "$build/bench/startup/startup_reference" "$@"
