# Busy loops beside a test run, for the runs under load (scripts/test --under-load,
# tests/reliability/under_load): start_busy_loops N starts N, stop_busy_loops ends them by their ids.
busy_loops=()
start_busy_loops() {
  local i
  for ((i = 0; i < $1; i++)); do
    (while :; do :; done) &
    busy_loops+=($!)
  done
}
stop_busy_loops() {
  [ ${#busy_loops[@]} -eq 0 ] || kill "${busy_loops[@]}" 2>/dev/null || true
  busy_loops=()
}
