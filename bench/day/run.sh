#!/usr/bin/env bash
# Builds the app and the reference program (Release), installs the webmail it
# runs on (Roundcube, PHP, Dovecot) and runs the day benchmark; every argument
# goes to run.py (e.g. --rounds 100 -v).
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps" --bench
exec "$(dirname "$0")/../build-and-run.sh" "$(dirname "$0")/run.py" "$@"
