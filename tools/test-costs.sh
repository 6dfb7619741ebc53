#!/usr/bin/env bash
# Writes cmake/test-costs.txt from the log of a whole run of the asan test
# preset on two cores, loaded as CI is (`taskset -c 0,1 ctest --preset asan
# | tee LOG`): each test's seconds, the longest first, named without the
# value a parameterised case's name may end with.
set -euo pipefail
log=${1:?usage: tools/test-costs.sh CTEST_LOG}
cd "$(dirname "$0")/.."
table=cmake/test-costs.txt
{
  grep '^#' "$table"
  sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: (.*[^. ]) \.+[ *]*[A-Za-z].* ([0-9.]+) sec$/\2 \1/p' "$log" |
    sed -E 's/ +#.*//' |
    awk '{ s = int($1 + 0.5); if (s < 1) s = 1; print s, $2 }' |
    sort -k1,1nr -k2,2
} > "$table.new"
mv "$table.new" "$table"
