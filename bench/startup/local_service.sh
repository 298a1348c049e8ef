# Sourced by the start benchmark's scripts, with `build` set to the build directory: a scratch
# folder in `work` and the local widget service of that build listening at `origin`, both gone
# when the script ends.
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/widget_service/velmora-widget-service" --port 0 >"$work/service.out" 2>/dev/null &
service=$!
for _ in $(seq 100); do
    grep -q "^listening on " "$work/service.out" && break
    sleep 0.1
done
origin=$(sed -n 's/^listening on //p' "$work/service.out")
