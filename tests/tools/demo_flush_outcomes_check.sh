#!/usr/bin/env bash
# Runs the demo against the widget service as a program of its own, on what becomes of a kept
# message:
#  - refused (400) during a --flush: the flush names it with the refusal, exits 1, and it is gone;
#  - answered with a 200 that cannot be read, as a message or as the session's start: the run
#    says the service may hold it and keeps it, and the next --flush sends it again, which the
#    service keeps once;
#  - held by another run while a --flush came to it, and kept by that run: the flush says so;
#  - with a file, refused (400) during a --flush: told, exits 1, and gone with its file.
# usage: demo_flush_outcomes_check.sh DEMO SERVICE WORK_DIR
set -euo pipefail
demo=$1 service=$2 work=$3
. "$(dirname "$0")/widget_service_steps.sh"

start_service one

# A store with a session of a visitor of its own; sets `store`, `token` and `messages`, the
# session's message path.
open_store() {
  store=$work/$1 token=visitor-$1
  run_demo --message "First." >/dev/null
  local session
  session=$(grep -o '"sessionId":"[^"]*"' "$store/sessions.json" | head -1 | cut -d'"' -f4)
  [ -n "$session" ] || fail "$1: no session stored"
  messages=/api/widget/v1/sessions/$session/messages
}
# The demo on the store and token of `open_store`.
run_demo() { "$demo" --origin "$origin" --store "$store" --token "$token" "$@"; }
# Sends TEXT from a run that fails and keeps it (its POST fails with a 503).
keep() {
  control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"fail","status":503}' >/dev/null
  run_demo --message "$1" >/dev/null 2>&1 &&
    fail "the send of \"$1\" that should stay stored succeeded"
  return 0
}

# A --flush while the service refuses every message (400): it exits 1 with the refusal's headline;
# the next --flush finds nothing left of the message $1 names. The caller checks what the flush
# said of it, kept in refused.err.
flush_refused() {
  control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"fail","status":400,"code":"bad_request"}' >/dev/null
  local status=0
  run_demo --flush >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out" "$work/err"
  [ "$status" -eq 1 ] || fail "a flush that gave $1 up exited $status"
  grep -qx 'error: The service refused a stored message, which is not sent again.' "$work/err" ||
    fail "no headline for $1"
  cp "$work/err" "$work/refused.err"
  run_demo --flush >"$work/out" || fail "the flush after the refusal of $1 failed"
  grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
    fail "$1 stayed stored: $(cat "$work/out")"
}

echo "--- refused during a flush"
open_store refused
keep "Kept, then refused."
flush_refused "the refused message"
grep -qE '^  Refused: the message "Kept, then refused\." \(key demo-[0-9a-f]{32}\): http: bad_request \(HTTP status 400\)\. It is removed from the store and not sent again\.$' \
  "$work/refused.err" || fail "the refused message is not named with its refusal"

echo "--- an answer that cannot be read"
open_store unreadable
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"answer","status":200,"body":"<html>ok</html>","contentType":"text/html","afterCommit":true}' >/dev/null
status=0
run_demo --message "Answered unreadably." \
  >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "a send answered unreadably exited $status"
grep -qx 'error: http: Velmora returned an invalid response shape.' "$work/err" ||
  fail "no headline for the unreadable answer"
grep -qxF '  The service may hold the 1st message: its answer could not be read.' "$work/err" ||
  fail "the run does not say that the service may hold the message"
grep -qxF "  Kept in $store, not confirmed by the service: 1 message." "$work/err" ||
  fail "the run does not say that the message is kept"
run_demo --flush >"$work/out" ||
  fail "the flush of the message answered unreadably failed"
[ "$(grep -cx 'customer: Answered unreadably.' "$work/out")" -eq 1 ] ||
  fail "the service does not hold the message once: $(cat "$work/out")"

echo "--- a first message whose answer cannot be read"
store=$work/unreadable-start token=visitor-unreadable-start
# The run's resume passes; its session start is kept by the service and answered unreadably.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/resume","times":1000}' >/dev/null
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"answer","status":200,"body":"<html>ok</html>","contentType":"text/html","afterCommit":true}' >/dev/null
status=0
run_demo --message "Started unreadably." >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "a start answered unreadably exited $status"
grep -qxF "  The service may hold the session's first message: its answer could not be read." \
  "$work/err" || fail "the run does not say that the service may hold the first message"
grep -qxF "  Kept in $store, not confirmed by the service: the session's first message." \
  "$work/err" || fail "the run does not say that the first message is kept"
run_demo --flush >"$work/out" || fail "the flush of the start answered unreadably failed"
[ "$(grep -cx 'customer: Started unreadably.' "$work/out")" -eq 1 ] ||
  fail "the service does not hold the first message once: $(cat "$work/out")"
control POST faults/clear >/dev/null

echo "--- held by another run while the flush came to it"
open_store held
keep "Held by another run."
keep "Sent by the flush."
held=$(grep -o '"id":"demo-[0-9a-f]*"' "$store/outbox.json" | head -1 | cut -d'"' -f4)
[ -n "$held" ] || fail "nothing kept: $(cat "$store/outbox.json")"
# Another run's mark on the first message, let go of once the flush has sent the second.
mark=$store/.outbox.json.sending-$(printf '%s' "$held" | sha256sum | cut -d' ' -f1)
exec {lock}>"$mark"
flock -x "$lock"
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","delayMs":3000}' >/dev/null
before=$(count_requests POST "$messages")
run_demo --flush >"$work/out" 2>"$work/err" &
flusher=$!
pids+=($flusher)
await_more_requests POST "$messages" "$before" || fail "the flush sent nothing: $(cat "$work/err")"
flock -u "$lock"
exec {lock}>&-
status=0
wait "$flusher" || status=$?
cat "$work/out" "$work/err"
[ "$status" -eq 1 ] || fail "a flush that left a message exited $status"
grep -qx 'error: Something stays stored that could not be sent.' "$work/err" ||
  fail "no headline for the message left"
grep -qxF '  It was being sent by another run when this flush came to it, and that run kept it stored: the next --flush sends what no other run is sending.' \
  "$work/err" || fail "the flush does not say why the message stays"
grep -qxF "  Kept in $store, not sent: 1 message." "$work/err" || fail "the flush does not say what stays"
run_demo --flush >"$work/out" || fail "the last flush failed"
[ "$(grep -cx 'customer: Held by another run.' "$work/out")" -eq 1 ] ||
  fail "the last flush did not send the message left: $(cat "$work/out")"

echo "--- a message with a file refused during a flush"
open_store refused-with-file
printf 'order 1001, paid\n' >"$work/receipt.txt"
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"fail","status":503}' >/dev/null
run_demo --message "Kept with a file, then refused." --attach "$work/receipt.txt" >/dev/null 2>&1 &&
  fail "the send with a file that should stay stored succeeded"
flush_refused "the refused message with a file"
grep -qF '  Not sent: the files of an earlier send and their message: The service refused the message for good, and its files were not sent: nothing of it is kept. Files: receipt.txt. Refusal: bad_request' \
  "$work/refused.err" || fail "the refused message with a file is not told"
if grep -q 'another run' "$work/refused.err"; then
  fail "the refusal is put down to another run"
fi
