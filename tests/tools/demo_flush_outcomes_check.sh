#!/usr/bin/env bash
# Runs the demo against the widget service as a program of its own, on what becomes of a kept
# message:
#  - refused (400) during a --flush: the flush names it with the refusal, exits 1, and it is gone;
#  - answered with a 200 that cannot be read, as a message or as the session's start: the run
#    says the service may hold it and keeps it, and the next --flush sends it again, which the
#    service keeps once;
#  - held by another run while a --flush came to it, and kept by that run: the flush says so;
#  - with a file, refused (400) during a --flush: told, exits 1, and gone with its file;
#  - refused during a --flush killed later in it, while it sends the next message: told at once;
#  - kept by a connection that ended once the service had it, as a message or as the session's
#    start: the run says the service may hold it, and the next --flush sends it again, once;
#  - the session's first message of an earlier run, sent again by the resume of a --flush or of
#    a plain run and refused, kept again, or cut off once the service had it: the run names it
#    with its text and key and says what became of it, and a plain run says its own message was
#    neither sent nor kept (and never posts it).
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
grep -qE '^note: Refused: the message "Kept, then refused\." \(key demo-[0-9a-f]{32}\): http: bad_request \(HTTP status 400\)\. It is removed from the store and not sent again; the service may hold it from an earlier attempt\.$' \
  "$work/refused.err" || fail "the refused message is not named with its refusal"

# What the service does with a post it keeps: answers it unreadably, or ends the connection.
unreadable='"action":"answer","status":200,"body":"<html>ok</html>","contentType":"text/html","afterCommit":true'
dropped='"action":"drop","afterCommit":true'
# A run's resume passes, so that a fault on "/api/widget/v1/sessions" meets its session start.
pass_resume='{"method":"POST","pathPrefix":"/api/widget/v1/sessions/resume","times":1000}'

# Each case: a name, the fault, whether it meets a message of a stored session or the session's
# start, the headline, and why the service may hold what was sent.
unconfirmed_cases=(
  "an answer that cannot be read|$unreadable|message|error: http: Velmora returned an invalid response shape.|its answer could not be read"
  "a first message whose answer cannot be read|$unreadable|start|error: http: Velmora returned an invalid response shape.|its answer could not be read"
  "a connection that ended once the service had the message|$dropped|message|error: network: Velmora network request failed.|the connection ended before its answer came"
  "a connection that ended once the service had the first message|$dropped|start|error: network: Velmora network request failed.|the connection ended before its answer came"
)
for case in "${unconfirmed_cases[@]}"; do
  IFS='|' read -r name fault meets headline why <<<"$case"
  echo "--- $name"
  text="Unconfirmed: $name."
  if [ "$meets" = message ]; then
    open_store "${name// /-}"
    control POST faults '{"method":"POST","pathPrefix":"'"$messages"'",'"$fault"'}' >/dev/null
    subject="1st message" what="1 message"
  else
    store=$work/${name// /-} token=visitor-${name// /-}
    control POST faults "$pass_resume" >/dev/null
    control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions",'"$fault"'}' >/dev/null
    subject="session's first message" what="the session's first message"
  fi
  status=0
  run_demo --message "$text" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/err"
  control POST faults/clear >/dev/null
  [ "$status" -eq 1 ] || fail "$name: exited $status"
  grep -qxF "$headline" "$work/err" || fail "$name: no headline"
  grep -qxF "  The service may hold the $subject: $why." "$work/err" ||
    fail "$name: the run does not say that the service may hold the message"
  grep -qxF "  Kept in $store, not confirmed by the service: $what." "$work/err" ||
    fail "$name: the run does not say that the message is kept"
  run_demo --flush >"$work/out" || fail "$name: the flush of the kept message failed"
  [ "$(grep -cxF "customer: $text" "$work/out")" -eq 1 ] ||
    fail "$name: the service does not hold the message once: $(cat "$work/out")"
done

# The texts posted to the service's sessions.
posted() { control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions'; }

# Each case: a name, the run that resumes the kept first message of an earlier run ("flush" or
# "plain"), and what its start meets: "refused" (400), "kept" (503) or "dropped" (the connection
# ends once the service has it).
resume_cases=(
  "a flush refused|flush|refused"
  "a flush cut off|flush|dropped"
  "a plain run refused|plain|refused"
  "a plain run kept again|plain|kept"
  "a plain run cut off|plain|dropped"
)
for case in "${resume_cases[@]}"; do
  IFS='|' read -r name runs meets <<<"$case"
  echo "--- the first message of an earlier run, sent again by $name"
  store=$work/resumed-${name// /-} token=visitor-resumed-${name// /-}
  first="First, kept for $name."
  control POST faults "$pass_resume" >/dev/null
  control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"fail","status":503,"code":"unavailable"}' >/dev/null
  run_demo --message "$first" >/dev/null 2>&1 && fail "$name: the start that should stay stored succeeded"
  key=$(grep -o '"idempotencyKey":"demo-[0-9a-f]*"' "$store/pending-sessions.json" | head -1 | cut -d'"' -f4)
  [ -n "$key" ] || fail "$name: the first message was not kept: $(cat "$store/pending-sessions.json")"
  case $meets in
    refused) fault='"action":"fail","status":400,"code":"message_rejected"' ;;
    kept) fault='"action":"fail","status":503,"code":"unavailable"' ;;
    dropped) fault=$dropped ;;
  esac
  control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions",'"$fault"'}' >/dev/null
  own="Own message of $name."
  args=(--flush)
  [ "$runs" = plain ] && args=(--message "$own")
  status=0
  run_demo "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/err"
  control POST faults/clear >/dev/null
  [ "$status" -eq 1 ] || fail "$name: exited $status"
  grep -qxF "  While resuming the stored session ($origin)." "$work/err" || fail "$name: no word of the resume"
  named="the message \"$first\" (key $key), which an earlier run left stored"
  case $runs-$meets in
    *-refused)
      grep -qxF "note: Refused: the message \"$first\" (key $key): message-rejected: message_rejected (HTTP status 400). It is removed from the store and not sent again; the service may hold it from an earlier attempt." \
        "$work/err" || fail "$name: the refused first message is not named" ;;
    flush-dropped)
      grep -qxF "  The service may hold the session's first message: the connection ended before its answer came." \
        "$work/err" || fail "$name: the flush does not say that the service may hold it"
      grep -qxF "  Kept in $store, not confirmed by the service: the session's first message." \
        "$work/err" || fail "$name: the flush does not say that it stays" ;;
    plain-kept)
      grep -qxF "  Still kept in $store, not sent: $named." "$work/err" ||
        fail "$name: the first message left stored is not named" ;;
    plain-dropped)
      grep -qxF "  The service may hold $named: the connection ended before its answer came." \
        "$work/err" || fail "$name: the run does not say that the service may hold it"
      grep -qxF "  Still kept in $store, not confirmed by the service: $named." "$work/err" ||
        fail "$name: the first message left stored is not named" ;;
  esac
  if [ "$runs" = plain ]; then
    grep -qxF "  This run's message was neither sent nor kept: run it again to send it." "$work/err" ||
      fail "$name: the run says nothing of its own message"
    ! posted | grep -qF "$own" || fail "$name: the run's own message was posted"
  fi
  # What was kept goes with the next flush, once; what was refused is gone.
  status=0
  run_demo --flush >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "$name: the flush after it failed: $(cat "$work/err")"
  if [ "$meets" = refused ]; then
    grep -qx 'No session to resume and nothing stored to send.' "$work/out" ||
      fail "$name: the refused first message stayed stored: $(cat "$work/out")"
  else
    [ "$(grep -cxF "customer: $first" "$work/out")" -eq 1 ] ||
      fail "$name: the service does not hold the first message once: $(cat "$work/out")"
  fi
done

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
grep -qF 'note: Not sent: the files of an earlier send and their message: The service refused the message for good, and its files were not sent: nothing of it is kept. Files: receipt.txt. Refusal: bad_request' \
  "$work/refused.err" || fail "the refused message with a file is not told"
if grep -q 'another run' "$work/refused.err"; then
  fail "the refusal is put down to another run"
fi

echo "--- a flush killed once it gave a message up, while it sends the next"
open_store killed-flush
keep "Refused, then the flush is killed."
keep "Sent by the next flush."
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","action":"fail","status":400,"code":"bad_request","times":1}' >/dev/null
control POST faults '{"method":"POST","pathPrefix":"'"$messages"'","delayMs":5000,"times":1}' >/dev/null
before=$(count_requests POST "$messages")
# The demo itself, not a shell running it, is what the kill ends.
"$demo" --origin "$origin" --store "$store" --token "$token" --flush >"$work/out" 2>"$work/err" &
flusher=$!
pids+=($flusher)
# The second post begins once the client has told and forgotten the first: the flush is killed
# while it waits for that answer.
await_more_requests POST "$messages" "$((before + 1))" || fail "the flush did not go on to the next message"
kill -9 "$flusher"
wait "$flusher" 2>/dev/null || true
cat "$work/err"
grep -qF 'note: Refused: the message "Refused, then the flush is killed." (key ' "$work/err" ||
  fail "the killed flush did not tell the message it gave up"
control POST faults/clear >/dev/null
run_demo --flush >"$work/out" 2>"$work/err" || fail "the flush after the killed one failed: $(cat "$work/err")"
grep -qx "customer: Sent by the next flush." "$work/out" || fail "the message left was not sent: $(cat "$work/out")"
! grep -q 'Refused, then the flush is killed' "$work/out" || fail "the message given up was sent"
