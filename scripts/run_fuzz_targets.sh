#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset's build for SECONDS (default 30) each, starting from
# its seed corpus; new inputs go to a scratch folder, not into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
for target in build-fuzz/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="fuzz/$(basename "$(dirname "$target")")/corpus"
  scratch="${TMPDIR:-/tmp}/fuzz-$(basename "$target")"
  mkdir -p "$scratch"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$corpus"
done
