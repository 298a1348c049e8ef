#!/usr/bin/env bash
# Runs of the demo that share one store against the widget service as a program of its own:
# each reports only what it stored or sent itself.
#  - A run whose session start is refused because another run's start awaits the service's
#    answer says so, exits 1 and claims nothing kept; the other run's conversation goes on.
#  - A run refused over another run's pending files does not claim them.
#  - A run against another service leaves a start stored for the first one in place, and its
#    advice names the service it is kept for; so does a --flush of a message kept for the first.
#  - A run that waits over two seconds for another process's lock on the store says so once.
#  - A --flush whose pending files another --flush sends meanwhile leaves them to it, and fails not.
# usage: demo_shared_store_check.sh DEMO SERVICE WORK_DIR
set -euo pipefail
demo=$1 service=$2 work=$3
. "$(dirname "$0")/widget_service_steps.sh"

# --- Refused while another run's start awaits its answer ---------------------------------------
start_service first
first_origin=$origin
store=$work/store
# The holding run's resume is slow; once it is under way, the next resume and both session starts
# are held too, so the refused run looks before the holding run's start is stored and starts
# after it: the holding run stores its start while the refused run waits for its resume.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/resume","delayMs":3000}' >/dev/null
"$demo" --origin "$origin" --store "$store" --message "From the holding run." \
  >"$work/holding.out" 2>"$work/holding.err" &
holding=$!
pids+=($holding)
await_request POST /api/widget/v1/sessions/resume
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions","delayMs":6000,"times":2}' >/dev/null
status=0
"$demo" --origin "$origin" --store "$store" --message "From the refused run." \
  >"$work/refused.out" 2>"$work/refused.err" || status=$?
cat "$work/refused.err"
[ "$status" -eq 1 ] || fail "the refused run exited $status"
grep -qx 'error: request-in-progress: The previous session start is awaiting acknowledgement.' \
  "$work/refused.err" || fail "the refused run did not say why"
grep -q "this run opened no session and kept nothing" "$work/refused.err" ||
  fail "the refused run did not say that it kept nothing"
! grep -q "Kept in\|not sent:" "$work/refused.err" ||
  fail "the refused run claimed the other run's start as its own"
wait "$holding" || fail "the holding run failed: $(cat "$work/holding.err")"
grep -q '^customer: From the holding run.$' "$work/holding.out" ||
  fail "the holding run did not show its conversation"
sessions=$(control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions')
[ "$(grep -oF '"path":"\/api\/widget\/v1\/sessions",' <<<"$sessions" | wc -l)" -eq 1 ] ||
  fail "expected the holding run's session start alone: $sessions"
"$demo" --origin "$origin" --store "$store" --flush >"$work/flush.out"
grep -qx 'Nothing was stored to send in the stored session.' "$work/flush.out" ||
  fail "the refused run left something stored: $(cat "$work/flush.out")"

# --- Files another run left, or is sending -----------------------------------------------------
# The slow run looks at the store, then its resume is held; meanwhile the quick run sends a
# message with a file whose upload is refused, keeps it and ends. No live run sends those files
# then: the slow run finishes them first, as the client decides, then sends its own.
files_store=$work/files-store
printf 'quick' >"$work/quick.txt"
printf 'slow' >"$work/slow.txt"
"$demo" --origin "$origin" --store "$files_store" --message "Opening." >/dev/null ||
  fail "the opening run failed"
control POST requests/clear >/dev/null
# The stored session is resumed by reading its conversation.
control POST faults '{"method":"GET","pathPrefix":"/api/widget/v1/sessions/","delayMs":6000}' >/dev/null
"$demo" --origin "$origin" --store "$files_store" --message "From the slow run." \
  --attach "$work/slow.txt" >"$work/slow.out" 2>"$work/slow.err" &
slow=$!
pids+=($slow)
await_request GET /api/widget/v1/sessions/
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":403,"code":"upload_forbidden"}' >/dev/null
status=0
"$demo" --origin "$origin" --store "$files_store" --message "From the quick run." \
  --attach "$work/quick.txt" >/dev/null 2>"$work/quick.err" || status=$?
[ "$status" -eq 1 ] || fail "the quick run's refused upload exited $status"
grep -qF "Kept in $files_store, not sent: the files of a send." "$work/quick.err" ||
  fail "the quick run did not keep its files: $(cat "$work/quick.err")"
kill -0 "$slow" 2>/dev/null || fail "the slow run ended before the quick run kept its files"
wait "$slow" || fail "the slow run failed beside the quick run's files: $(cat "$work/slow.err")"
grep -q '^sent: the files of message .*, left by an earlier run$' "$work/slow.out" ||
  fail "the slow run did not finish the quick run's files: $(cat "$work/slow.out")"
grep -qx 'customer: From the slow run.' "$work/slow.out" || fail "the slow run did not send its own"
uploads=$(control GET 'requests?method=PUT&pathPrefix=/api/widget/v1/uploads/')
[ "$(grep -o '"path"' <<<"$uploads" | wc -l)" -eq 3 ] ||
  fail "expected the refused upload and each file once: $uploads"
"$demo" --origin "$origin" --store "$files_store" --flush >"$work/files-flush.out" ||
  fail "the flush after the slow run failed"
grep -qx 'Nothing was stored to send in the stored session.' "$work/files-flush.out" ||
  fail "files stayed stored: $(cat "$work/files-flush.out")"

# While a live run uploads its file, another run's send with a file is refused, saying so, and
# keeps nothing; the live run's file goes up once.
control POST requests/clear >/dev/null
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","delayMs":6000}' >/dev/null
"$demo" --origin "$origin" --store "$files_store" --message "From the uploading run." \
  --attach "$work/quick.txt" >"$work/uploading.out" 2>"$work/uploading.err" &
uploading=$!
pids+=($uploading)
await_request PUT /api/widget/v1/uploads/
status=0
"$demo" --origin "$origin" --store "$files_store" --message "From the waiting run." \
  --attach "$work/slow.txt" >/dev/null 2>"$work/waiting.err" || status=$?
cat "$work/waiting.err"
[ "$status" -eq 1 ] || fail "the run beside a live upload exited $status"
grep -qx 'error: request-in-progress: Another process is sending the pending attachments.' \
  "$work/waiting.err" || fail "the run beside a live upload did not say why"
grep -qF "Another run is sending the files of an earlier send in $files_store, so this run sent nothing and kept nothing of its own" \
  "$work/waiting.err" || fail "the run beside a live upload did not say that it kept nothing"
! grep -q "Kept in\|not sent:" "$work/waiting.err" ||
  fail "the run beside a live upload claimed the other run's files"
wait "$uploading" || fail "the uploading run failed: $(cat "$work/uploading.err")"
control POST faults/clear >/dev/null

# --- A start kept for another service ----------------------------------------------------------
# Another visitor, whom the first service does not know yet.
other_store=$work/other-store
# The resume goes through (the first fault is taken by it); the start is answered 503.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/resume"}' >/dev/null
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"fail","status":503,"times":5}' >/dev/null
status=0
"$demo" --origin "$first_origin" --store "$other_store" --token another-visitor \
  --message "Kept for the first service." \
  >/dev/null 2>"$work/kept.err" || status=$?
[ "$status" -eq 1 ] || fail "a start answered 503 exited $status"
grep -q "^  Kept in $other_store, not sent: the session's first message.$" "$work/kept.err" ||
  fail "the run did not say what it kept: $(cat "$work/kept.err")"
start_service second
status=0
"$demo" --origin "$origin" --store "$other_store" --token another-visitor \
  --message "For the second service." \
  >/dev/null 2>"$work/foreign.err" || status=$?
cat "$work/foreign.err"
[ "$status" -eq 1 ] || fail "the run against another service exited $status"
grep -q "^error: invalid-config: The pending session start was written for $first_origin " \
  "$work/foreign.err" || fail "the refusal did not name the first service"
grep -qF "velmora-demo --origin $first_origin --integration local-demo --store $other_store --flush sends it there" \
  "$work/foreign.err" || fail "the advice did not name the first service"
! grep -q "Kept in\|not sent:" "$work/foreign.err" ||
  fail "the run claimed the first service's start as its own"
control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions' | grep -q '"path"' &&
  fail "the second service was sent the first service's start"
# --- A message kept for another service -------------------------------------------------------
# A message the first service never got stays in the outbox for it: a --flush against the second
# one names the first, with the client's refusal, and sends nothing.
second_origin=$origin second_port=$port
origin=$first_origin port=${first_origin##*:}
control POST faults/clear >/dev/null
message_store=$work/message-store
"$demo" --origin "$origin" --store "$message_store" --message "Opening." >/dev/null ||
  fail "the opening run failed"
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/","action":"drop","times":20}' >/dev/null
status=0
"$demo" --origin "$origin" --store "$message_store" --message "Kept for the first service." \
  >/dev/null 2>"$work/kept-message.err" || status=$?
[ "$status" -eq 1 ] || fail "a dropped send exited $status"
grep -qF "Kept in $message_store, not confirmed by the service: 1 message." "$work/kept-message.err" ||
  fail "the dropped send did not say the message is kept: $(cat "$work/kept-message.err")"
control POST faults/clear >/dev/null
origin=$second_origin port=$second_port
control POST requests/clear >/dev/null
status=0
"$demo" --origin "$origin" --store "$message_store" --flush >/dev/null 2>"$work/foreign-flush.err" ||
  status=$?
cat "$work/foreign-flush.err"
[ "$status" -eq 1 ] || fail "the flush against another service exited $status"
grep -q "^error: invalid-config: .* was written for $first_origin " "$work/foreign-flush.err" ||
  fail "the flush did not name the first service"
grep -qF "velmora-demo --origin $first_origin --integration local-demo --store $message_store --flush sends it there" \
  "$work/foreign-flush.err" || fail "the flush's advice did not name the first service"
! grep -q "Kept in\|not sent:\|--origin $second_origin" "$work/foreign-flush.err" ||
  fail "the flush advised sending the first service's message to the second one"
# (Its only request is the resume of a visitor it does not know.)
posts=$(control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions/')
grep -qF 'messages"' <<<"$posts" && fail "the second service was sent the first service's message: $posts"

# --- Waiting for another process's lock -------------------------------------------------------
# Another process holds the outbox's lock for three seconds: the run says once that it waits,
# then goes on.
waiting_store=$work/waiting-store
mkdir -p "$waiting_store"
touch "$waiting_store/.outbox.json.lock"
flock -x "$waiting_store/.outbox.json.lock" sleep 3 &
holder=$!
pids+=($holder)
sleep 0.2
"$demo" --origin "$origin" --store "$waiting_store" --token a-third-visitor \
  --message "After the wait." >"$work/waiting.out" 2>"$work/waiting.err" ||
  fail "the waiting run failed: $(cat "$work/waiting.err")"
[ "$(cat "$work/waiting.err")" = "Waiting for another process that holds $waiting_store/.outbox.json.lock (over 2 seconds so far)." ] ||
  fail "the waiting run did not say once what it waits for: $(cat "$work/waiting.err")"
grep -q '^customer: After the wait.$' "$work/waiting.out" || fail "the waiting run did not go on"
# --- Files another run sent meanwhile -----------------------------------------------------------
# The held flush looks at the store, then its resume is held; meanwhile the quick flush sends the
# files. The held flush finds them gone: the other run's work, no error of its own.
finished_store=$work/finished-store
printf 'finished' >"$work/finished.txt"
"$demo" --origin "$origin" --store "$finished_store" --token a-fourth-visitor \
  --message "Opening." >/dev/null || fail "the opening run failed"
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":403,"code":"upload_forbidden"}' >/dev/null
status=0
"$demo" --origin "$origin" --store "$finished_store" --token a-fourth-visitor \
  --message "With a file." --attach "$work/finished.txt" >/dev/null 2>"$work/finished-send.err" ||
  status=$?
[ "$status" -eq 1 ] || fail "the refused upload exited $status: $(cat "$work/finished-send.err")"
control POST requests/clear >/dev/null
# The stored session is resumed by reading its conversation.
control POST faults '{"method":"GET","pathPrefix":"/api/widget/v1/sessions/","delayMs":5000}' >/dev/null
"$demo" --origin "$origin" --store "$finished_store" --token a-fourth-visitor --flush \
  >"$work/held-flush.out" 2>"$work/held-flush.err" &
held=$!
pids+=($held)
await_request GET /api/widget/v1/sessions/
"$demo" --origin "$origin" --store "$finished_store" --token a-fourth-visitor --flush \
  >"$work/quick-flush.out" 2>&1 || fail "the quick flush failed: $(cat "$work/quick-flush.out")"
grep -q '^sent: the files of message ' "$work/quick-flush.out" ||
  fail "the quick flush did not send the files: $(cat "$work/quick-flush.out")"
kill -0 "$held" 2>/dev/null || fail "the held flush ended before the quick one sent the files"
status=0
wait "$held" || status=$?
cat "$work/held-flush.err"
[ "$status" -eq 0 ] || fail "the held flush exited $status: $(cat "$work/held-flush.out")"
grep -qx 'left: the files of an earlier send, which another run sent' "$work/held-flush.out" ||
  fail "the held flush did not leave the files to the quick one: $(cat "$work/held-flush.out")"
[ "$(control GET 'requests?method=PUT&pathPrefix=/api/widget/v1/uploads/' | grep -o '"path"' | wc -l)" -eq 1 ] ||
  fail "the file was not uploaded once"
echo "ok"
