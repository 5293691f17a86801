#!/usr/bin/env bash
# The long fuzz run: each target for SECONDS seconds (default 600) from its
# seed corpus, after its kept regression inputs. Prints the executions per
# target; today's figures are in bench/README.md, earlier ones and the
# findings in bench/trials/HISTORY.md.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec bash "$root/scripts/fuzz.sh" "${1:-600}" "${@:2}"
