#!/usr/bin/env bash
# Builds the app and the bare reference program (Release) and runs a process
# benchmark driver with both: build-and-run.sh DRIVER [ARGUMENTS...]. The build
# directory is BUILD_DIR, by default build-bench in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
driver=$1
shift
# The drivers start Xvfb, a session bus and xdotool, which the tests need too.
"$root/scripts/install-deps" --test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target ostrevan-desktop startup_reference
exec /usr/bin/python3 "$driver" --app "$build/ostrevan-desktop" --reference "$build/bench/startup/startup_reference" "$@"
