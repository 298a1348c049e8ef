#!/bin/bash
# Where the start benchmark's host window, its network floor and the bare window hold their
# memory: each program's resident kilobytes per library (and the heap, the stacks and anonymous
# memory) at its very end, when its peak is known, side by side with the host's excess over the
# network floor. One run each under gdb, without address randomisation, so that two builds
# compare page for page; the benchmark's own figures are medians over randomised runs.
#
# usage: start_memory_by_mapping.sh BUILD_DIR
# Needs gdb and python3; BUILD_DIR is an optimised build with the start benchmark's programs.
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/local_service.sh"

# Copies /proc/PID/smaps and status as the program calls _exit.
atExit() {
    local name=$1
    shift
    QT_QPA_PLATFORM=offscreen gdb -q -batch -ex 'set pagination off' \
        -ex 'set breakpoint pending on' -ex 'break _exit' -ex run \
        -ex "python import gdb, shutil; p = gdb.selected_inferior().pid; \
shutil.copy('/proc/%d/smaps' % p, '$work/$name.smaps'); \
shutil.copy('/proc/%d/status' % p, '$work/$name.status')" \
        --args "$@" >/dev/null 2>&1
}

atExit host "$build/bench/velmora_start_host_window" "$origin"
atExit floor "$build/bench/velmora_start_network_floor" "$origin"
atExit bare "$build/bench/velmora_start_bare_window"

python3 - "$work" <<'EOF'
import collections, re, sys
work = sys.argv[1]

def load(name):
    kib = collections.Counter()
    mapping = None
    for line in open(f"{work}/{name}.smaps"):
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            fields = line.split()
            path = fields[5] if len(fields) > 5 else "[anonymous]"
            mapping = re.sub(r"\.so[.0-9]*$", ".so", path.split("/")[-1])
        elif line.startswith("Rss:"):
            kib[mapping] += int(line.split()[1])
    peak = next(int(l.split()[1]) for l in open(f"{work}/{name}.status") if l.startswith("VmHWM:"))
    return kib, peak

(host, hostPeak), (floor, floorPeak), (bare, barePeak) = load("host"), load("floor"), load("bare")
print(f"peak KiB: host {hostPeak}, network floor {floorPeak}, bare window {barePeak}; "
      f"host/bare {hostPeak / barePeak:.3f}, host/floor {hostPeak / floorPeak:.3f}")
print(f"{'mapping':40} {'host':>7} {'floor':>7} {'bare':>7} {'host-floor':>10}")
for name in sorted(set(host) | set(floor) | set(bare), key=lambda n: -(host[n] - floor[n])):
    if max(host[name], floor[name], bare[name]) >= 64 or abs(host[name] - floor[name]) >= 32:
        print(f"{name:40} {host[name]:7} {floor[name]:7} {bare[name]:7} {host[name] - floor[name]:+10}")
print(f"{'total resident at the end':40} {sum(host.values()):7} {sum(floor.values()):7} "
      f"{sum(bare.values()):7} {sum(host.values()) - sum(floor.values()):+10}")
EOF
