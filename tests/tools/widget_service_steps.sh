# What the demo's shell checks share. Source it once `service` (the widget service program) and
# `work` (where the check's scratch folders go) are set: `work` then names a fresh folder of this
# run's own inside it, so that runs of the suite side by side never clear each other's files.
#  - start_service NAME [OPTION...]: a widget service with those options on an ephemeral port, in
#    the background; sets `origin`, `port` and `service_pid`. Every process added to `pids` is ended, and `work`
#    removed, when the check ends.
#  - control METHOD PATH [BODY]: one request to the control interface of the service on `port`;
#    prints the answer's body.
#  - await_request METHOD PATH_PREFIX: waits (at most 10 seconds) until the service on `port` has
#    recorded such a request.
#  - count_requests METHOD PATH_PREFIX: prints how many such requests the service has recorded.
#  - await_more_requests METHOD PATH_PREFIX COUNT: waits (at most 20 seconds) until the service has
#    recorded more than COUNT such requests; fails (returns 1) when it has not.
#  - fail TEXT...: fails the check with TEXT.
mkdir -p "$work"
work=$(mktemp -d "$work/run.XXXXXX")

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

start_service() {
  local out=$work/service-$1.out
  : >"$out"
  "$service" --port 0 "${@:2}" >"$out" &
  service_pid=$!
  pids+=($!)
  for _ in $(seq 200); do
    grep -q '^listening on ' "$out" && break
    sleep 0.05
  done
  origin=$(sed -n 's/^listening on //p' "$out")
  [ -n "$origin" ] || { echo "the widget service did not start"; exit 1; }
  port=${origin##*:}
}

control() {
  local method=$1 path=$2 body=${3:-}
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s /__velmora/control/%s HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$method" "$path" "${#body}" "$body" >&3
  sed '1,/^\r$/d' <&3
  exec 3>&-
}

await_request() {
  for _ in $(seq 200); do
    control GET "requests?method=$1&pathPrefix=$2" | grep -q '"path"' && return
    sleep 0.05
  done
}

count_requests() {
  control GET "requests?method=$1&pathPrefix=$2" | grep -o '"path"' | wc -l
}

await_more_requests() {
  for _ in $(seq 400); do
    [ "$(count_requests "$1" "$2")" -gt "$3" ] && return 0
    sleep 0.05
  done
  return 1
}

fail() { echo "$*"; exit 1; }
