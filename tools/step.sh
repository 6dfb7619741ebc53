# step NAME COMMAND...: runs one CI step, printing its name when it starts and
# its duration when it ends, so a slow step stands out in the log.
step() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== step: $name"
  "$@"
  echo "=== step: $name took $((SECONDS - start)) s"
}
