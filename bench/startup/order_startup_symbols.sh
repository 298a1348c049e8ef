#!/bin/bash
# Writes each library's C runtime part and the functions of the shared SDK and UI libraries that
# a host's start runs (the launcher with the service's design loading), then those the opened
# widget's first screen adds, one mangled name a line, to the standard output: the order
# optimised builds lay the libraries' code out in (cmake/startup-symbol-order.txt), so that the
# start maps a few pages of each.
#
# usage: order_startup_symbols.sh BUILD_DIR > cmake/startup-symbol-order.txt
# Needs valgrind; BUILD_DIR is an optimised build with the start benchmark's programs.
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/local_service.sh"

# The functions callgrind saw run in either library, by mangled name.
executed() {
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file="$work/$1.out" "$build/bench/velmora_start_host_window" "$origin" \
        ${2:-} >/dev/null 2>&1
    # Object and function names are given once, by number, on the first line that names them
    # ("ob=", "cob=", "fn=", "cfn="); later lines give the number alone.
    awk '
        /^c?(ob|fn)=\(/ {
            kind = ($0 ~ /^c?ob=/) ? "ob" : "fn"
            id = $0; sub(/^[a-z]*=\(/, "", id); sub(/\).*/, "", id)
            if (index($0, ") ") > 0) name[kind, id] = substr($0, index($0, ") ") + 2)
            if ($0 ~ /^ob=/) current = name["ob", id]
            if ($0 ~ /^fn=/ && current ~ /libVelmora(SDK|UI)\.so/) print name["fn", id]
        }
    ' "$work/$1.out" | sed "s/'[0-9]*\$//" | grep -v '^0x' | sort -u
}

executed launcher >"$work/launcher.txt"
executed opened --open >"$work/opened.txt"
# The C runtime's part of each library (one section: frame_dummy runs when the library loads,
# __do_global_dtors_aux when the program ends) goes first as well, or it alone maps a page
# range of its own far into the code, twice.
printf '%s\n' frame_dummy register_tm_clones deregister_tm_clones __do_global_dtors_aux
cat "$work/launcher.txt"
comm -13 "$work/launcher.txt" "$work/opened.txt"
