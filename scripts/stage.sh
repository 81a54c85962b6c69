# Sourced by the test scripts: runs one named stage of a run and says how long it took.
stage() {
  local name=$1; shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name took $((SECONDS - start)) s"
}
