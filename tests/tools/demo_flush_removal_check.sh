#!/usr/bin/env bash
# A flush whose removal of the sent messages cannot be written (the store's folder gives way to a
# plain file while the message is in flight) says so and exits 1: the message was sent, stays
# stored, and the next flush sends it again, which the service recognises as a repeat.
# usage: demo_flush_removal_check.sh DEMO SERVICE WORK_DIR
set -euo pipefail
demo=$1 service=$2 work=$3
. "$(dirname "$0")/widget_service_steps.sh"

start_service one
store=$work/store
"$demo" --origin "$origin" --store "$store" --message "First." >/dev/null
session=$(grep -o '"sessionId":"[^"]*"' "$store/sessions.json" | head -1 | cut -d'"' -f4)
[ -n "$session" ] || fail "no session stored: $(cat "$store/sessions.json")"
messages=/api/widget/v1/sessions/$session/messages
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"fail","status":503}' >/dev/null
"$demo" --origin "$origin" --store "$store" --message "Kept for the flush." >/dev/null 2>&1 &&
  fail "the send that should stay stored succeeded"

# The flush's message is held at the service until the folder has given way.
before=$(count_requests POST "$messages")
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","delayMs":3000}' >/dev/null
"$demo" --origin "$origin" --store "$store" --flush >"$work/flush.out" 2>"$work/flush.err" &
flusher=$!
pids+=($flusher)
await_more_requests POST "$messages" "$before" ||
  fail "the flush sent nothing: $(cat "$work/flush.err")"
mv "$store" "$store.away"
echo obstacle >"$store"
status=0
wait "$flusher" || status=$?
cat "$work/flush.err"
[ "$status" -eq 1 ] || fail "the flush exited $status"
grep -q '^sent: message ' "$work/flush.out" || fail "the flush did not say what it sent"
grep -qx 'error: outbox-corrupt: Velmora pending message storage could not be saved.' \
  "$work/flush.err" || fail "the flush did not say that the removal failed"
grep -q "Sent, but kept in $store: the next --flush sends them again" "$work/flush.err" ||
  fail "the flush did not say what stays stored"

rm "$store"
mv "$store.away" "$store"
"$demo" --origin "$origin" --store "$store" --flush >"$work/again.out"
[ "$(grep -c '^customer: Kept for the flush.$' "$work/again.out")" -eq 1 ] ||
  fail "the repeat was not recognised: $(cat "$work/again.out")"
