#!/usr/bin/env bash
# The cost of kelvoma --check per entry as the list grows: lists of 10, 1,000
# and 100,000 entries in one directory, each entry a name written in another
# case than the file's (d\f000001.scr for D/F000001.SCR), so that every name
# is found by a case-insensitive match among all the directory's files. Each
# directory is read once per check, so the time per entry beyond the fixed
# cost of a check (a list of one entry) stays about the same; the second pair
# of columns gives the same lists with names written as the files are (no
# directory read at all).
#
#   bench/check_scale.sh [BUILD_DIR] [SIZES...]   (defaults: build, 10 1000 100000)
#
# Needs hyperfine and python3; the trees are made in $TMPDIR and deleted after.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(10 1000 100000)
kelvoma="$build/kelvoma"
[[ -x $kelvoma ]] || { echo "no kelvoma in $build: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (make bench-deps)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvoma-check-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# tree DIR N CASE: N files DIR/D/F%06d.SCR and a list naming each of them,
# in lower case (CASE=lower) or as the files are (CASE=exact).
tree() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
top, n, case = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(os.path.join(top, "D"))
for k in range(1, n + 1):
    open(os.path.join(top, "D", "F%06d.SCR" % k), "w").close()
with open(os.path.join(top, "kelvoma.cfg"), "wb") as out:
    out.write(b"%d\r\n" % n)
    for k in range(1, n + 1):
        name = "D\\F%06d.SCR " % k
        out.write((name.lower() if case == "lower" else name).encode() + b"\r\n")
    out.write(b"DEST\r\n")
PY
}

# mean_seconds DIR: the mean time of kelvoma --check there, from hyperfine.
mean_seconds() {
  (cd "$1" && hyperfine --style none --warmup 1 --runs "$2" --export-json "$1.json" \
      "COMSPEC=/bin/true $kelvoma --check >/dev/null" >/dev/null 2>&1 || true)
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1.json"
}

# The fixed cost of a check (the day's runs among it): a list of one entry.
tree "$scratch/one" 1 lower
fixed=$(mean_seconds "$scratch/one" 10)
rm -rf "$scratch/one"
echo "a check of one entry: $(python3 -c 'import sys; print("%.3f" % float(sys.argv[1]))' "$fixed") s;"
echo "per entry: the time beyond it, divided by the entries"
printf '%10s  %12s  %16s  %12s  %16s\n' entries "case (s)" "per entry (us)" "exact (s)" \
  "per entry (us)"
for n in "${sizes[@]}"; do
  runs=10
  ((n >= 100000)) && runs=3
  tree "$scratch/lower$n" "$n" lower
  tree "$scratch/exact$n" "$n" exact
  lower=$(mean_seconds "$scratch/lower$n" "$runs")
  exact=$(mean_seconds "$scratch/exact$n" "$runs")
  python3 -c 'import sys
n, f, a, b = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print("%10d  %12.3f  %16.1f  %12.3f  %16.1f" % (n, a, (a - f) / (n - 1) * 1e6, b,
                                               (b - f) / (n - 1) * 1e6))' \
    "$n" "$fixed" "$lower" "$exact"
  rm -rf "$scratch/lower$n" "$scratch/exact$n"
done
