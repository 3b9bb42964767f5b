#!/bin/bash
# The README's scheduling recipe, run as cron runs it: an empty environment (no LANG, no
# PATH, no display), the program ended by timeout's signal. The status must be the program's
# own, 0 after a good run and 1 after a failed one, and nothing may reach stderr.
# Usage: cron-recipe.sh PROGRAM
set -euo pipefail

program="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
demo="$work/demo"
"$root/scripts/make-demo-installation" "$demo" >/dev/null
# The runs go side by side, each on a database file of its own.
mkdir "$demo/datos/02"
cp "$demo/datos/01/mercaro.fdb" "$demo/datos/02/"

# NAME STATUS VALUES...: runs the recipe in the background, to end with STATUS.
pids=()
names=()
expected=()
start() {
    local name="$1"
    expected+=("$2")
    shift 2
    # A sanitizer build needs its settings, which name what they are to leave alone.
    env -i XDG_CONFIG_DIRS="$demo/xdg" ${FIREBIRD_LOCK:+FIREBIRD_LOCK="$FIREBIRD_LOCK"} \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        xvfb-run -a timeout --foreground --preserve-status 5 "$program" "$@" \
        2>"$work/$name.stderr" &
    pids+=($!)
    names+=("$name")
}
start good 0 "$demo" SYSDBA x 01 5 6 7 8 9 1
start login 1 "$demo" SYSDBA x 99 5 6 7 8 9 1
start date 1 "$demo" SYSDBA x 02 5 6 7 8 9 1 31/02/2025

failures=0
for i in "${!pids[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    name="${names[$i]}"
    if ((status != expected[i])); then
        echo "$name: status $status, expected ${expected[i]}"
        failures=$((failures + 1))
    fi
    if [[ -s "$work/$name.stderr" ]]; then
        echo "$name: wrote on stderr:"
        cat "$work/$name.stderr"
        failures=$((failures + 1))
    fi
done
photos="$(find "$demo/IMAGENES" -name '*.jpg' | wc -l)"
if ((photos != 4)); then
    echo "good: $photos photos written, expected 4"
    failures=$((failures + 1))
fi
# Each failed run left its line in the log.
logged="$(grep -c ',exportarimagenes,' "$demo/ERRORES.TXT" || true)"
if ((logged != 2)); then
    echo "ERRORES.TXT holds $logged lines, expected 2"
    failures=$((failures + 1))
fi
exit $((failures > 0))
