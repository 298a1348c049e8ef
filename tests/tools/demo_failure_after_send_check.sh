#!/usr/bin/env bash
# Runs the demo against the widget service as a program of its own while a conversation read
# fails once after the service has taken the message: the run fails, says that the message was
# sent and what failed after it, and prints the message on the standard output; files not sent
# are told as kept. Then what leaves this run's message unsent: earlier files that cannot be
# finished first, a refusal for good, and a flush that keeps something stored, which names its
# last failure; a file refused for good after its message went, told as not sent, also when a
# killed run left it marked for the next run to tell; and nothing listening, where nothing was sent.
# usage: demo_failure_after_send_check.sh DEMO SERVICE WORK_DIR
set -euo pipefail
demo=$1 service=$2 work=$3
. "$(dirname "$0")/widget_service_steps.sh"
# The assistant answers late enough that no read before the demo's wait holds its answer.
start_service only --assistant-delay-ms 5000

printf 'a note' >"$work/note.txt"
pass='{"method":"GET","pathPrefix":"/api/widget/v1/sessions/"}'
fail='{"method":"GET","pathPrefix":"/api/widget/v1/sessions/","action":"fail","status":500,"code":"internal"}'
attached='  attached: note.txt (text/plain, 6 bytes)'

# Each case: a name, the conversation reads that go through before the failing one (and, after an
# "x", how many fail from there), whether the message goes with the file, the run's store ("new"
# for a fresh one), what the failure says failed after the message, and whether the file is named
# as sent.
# Reads, in order: a start's own read; with a file, the client's read once it is uploaded and the
# demo's read after the send; without one, the demo's wait. A stored session is read when it is
# resumed.
cases=(
  "start read|0|file|new|the client finished opening the session on it, before its files were sent|no"
  "read after a start with a file|2|file|new|reading the conversation|yes"
  "wait after a plain start|1|plain|new|waiting for the assistant's answer to the 1st message|no"
  "read after a later send with a file|2|file|kept|reading the conversation|yes"
  "reads once the files are up|1x2|file|kept|reading the conversation|yes"
  "upload after a later send with a file|-|file|kept|the client was sending its files|no"
)
kept=$work/kept
"$demo" --origin "$origin" --store "$kept" --message "Opening the kept session." >/dev/null ||
  fail "the run that opens the kept session failed"
for case in "${cases[@]}"; do
  IFS='|' read -r name passes with store after files <<<"$case"
  echo "--- $name"
  control POST faults/clear >/dev/null
  if [ "$passes" = - ]; then
    control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":503,"code":"unavailable","times":5}' >/dev/null
  else
    failures=1
    [[ $passes == *x* ]] && failures=${passes#*x} passes=${passes%x*}
    for _ in $(seq "$passes"); do control POST faults "$pass" >/dev/null; done
    control POST faults "${fail%\}},\"times\":$failures}" >/dev/null
  fi
  text="The message of: $name."
  args=(--origin "$origin" --message "$text")
  [ "$with" = file ] && args+=(--attach "$work/note.txt")
  dir=$kept
  [ "$store" = new ] && dir=$work/store-${name// /-} && args+=(--token "visitor-${name// /-}")
  args+=(--store "$dir")
  status=0
  "$demo" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out" "$work/err"
  [ "$status" -eq 1 ] || fail "$name: exited $status"
  grep -qx "  Sent: the 1st message$([ "$files" = yes ] && echo ' and its files'); the service has it, so do not send it again." "$work/err" ||
    fail "$name: no word that the message was sent"
  grep -qxF "  What failed came after it, while $after ($origin)." "$work/err" ||
    fail "$name: no word of what failed after the message"
  ! grep -q '^  While ' "$work/err" || fail "$name: the failure is told as the send's"
  [ "$(grep -cxF "customer: $text" "$work/out")" -eq 1 ] || fail "$name: the message is not printed once"
  if [ "$files" = yes ]; then
    grep -qxF "$attached" <(sed -n "/^customer: $text\$/,\$p" "$work/out") ||
      fail "$name: the sent file is not listed under its message"
  elif [ "$with" = file ]; then
    # Files not sent are told as kept, never listed as sent.
    grep -qxF "  Kept in $dir, not sent: the files of a send." "$work/err" ||
      fail "$name: the files kept are not told"
    ! grep -qxF "$attached" <(sed -n "/^customer: $text\$/,\$p" "$work/out") ||
      fail "$name: a file not sent is listed under its message"
  fi
done
control POST faults/clear >/dev/null

# The kept store holds the failed upload's files. A run with a file of its own finishes them
# first; when that fails, its own message is neither sent nor kept, and the earlier files stay
# for --flush.
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":503,"code":"unavailable","times":5}' >/dev/null
control POST requests/clear >/dev/null
status=0
"$demo" --origin "$origin" --store "$kept" --message "Held back." --attach "$work/note.txt" \
  >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "a run whose earlier files failed exited $status"
grep -qxF "  While finishing the files of an earlier send ($origin)." "$work/err" ||
  fail "the failure is not told as the earlier send's"
grep -qxF "  This run's message was neither sent nor kept: run it again once the earlier send is finished." \
  "$work/err" || fail "the run does not say that its own message went nowhere"
grep -qxF "  The files of the earlier send stay stored in $kept: velmora-demo --origin $origin --store $kept --flush sends them (with this run's --integration, --account and --token)." \
  "$work/err" || fail "the run does not say that the earlier files stay for --flush"
! grep -q 'Sent:' "$work/err" || fail "the held-back message is told as sent"
! grep -qx 'customer: Held back.' "$work/out" || fail "the held-back message is printed as sent"
! control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions/s_' | grep -q 'Held back' ||
  fail "the held-back message was sent"
control POST faults/clear >/dev/null

# The kept store still holds the refused upload's files, which no live run sends: a new send
# with a file finishes that send first, then sends its own.
"$demo" --origin "$origin" --store "$kept" --message "Another file." --attach "$work/note.txt" \
  >"$work/out" 2>"$work/err" || fail "a send beside stored files failed: $(cat "$work/err")"
grep -q '^sent: the files of message .*, left by an earlier run$' "$work/out" ||
  fail "the earlier send's files were not finished first: $(cat "$work/out")"
grep -qx 'customer: Another file.' "$work/out" || fail "the new send was not made"
[ "$(grep -cxF "$attached" "$work/out")" -ge 2 ] || fail "the files are not listed: $(cat "$work/out")"
"$demo" --origin "$origin" --store "$kept" --flush >"$work/out" || fail "the flush after it failed"
grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
  fail "something stayed stored: $(cat "$work/out")"
! grep -q 'Held back' "$work/out" || fail "the held-back message was kept and sent later"

# A message with a file refused for good: the run says so, and keeps nothing for a flush.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/s_","action":"fail","status":400,"code":"message_rejected"}' >/dev/null
status=0
"$demo" --origin "$origin" --store "$kept" --message "Refused for good." --attach "$work/note.txt" \
  >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "a refused send with a file exited $status"
grep -qx '  Refused: the service will not take the 1st message and its files; nothing of it was kept to send later.' \
  "$work/err" || fail "the refusal is not told as final"
# Told the moment the send failed, first of all, so that a run ended then still leaves the word.
head -1 "$work/err" | grep -qE '^note: Refused: the message "Refused for good\." \(key demo-[0-9a-f]{32}\), this run.s 1st: message-rejected: message_rejected \(HTTP status 400\)\. Nothing of it is kept to send later\.$' ||
  fail "the refusal is not told as it came"
! grep -q 'Kept in\|--flush sends it\|Sent:' "$work/err" || fail "the refused message is told as kept"
control POST requests/clear >/dev/null
"$demo" --origin "$origin" --store "$kept" --flush >"$work/out" || fail "the flush after the refusal failed"
grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
  fail "the refused message stayed stored: $(cat "$work/out")"
control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions/s_' | grep -q '"path"' &&
  fail "the refused message was sent again"
control POST faults/clear >/dev/null

# A message the service took whose file it refused for good: the run says the message was sent
# and names the file as not sent, never the message as refused; nothing stays for a flush.
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":400,"code":"field_invalid","times":5}' >/dev/null
control POST requests/clear >/dev/null
status=0
"$demo" --origin "$origin" --store "$kept" --message "File refused." --attach "$work/note.txt" \
  >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
[ "$status" -eq 1 ] || fail "a send whose file was refused exited $status"
grep -qx '  Sent: the 1st message; the service has it, so do not send it again.' "$work/err" ||
  fail "the message the service took is not told as sent"
grep -qx '  Not sent: its file note.txt, given up for good (.*); the service has the message without it.' \
  "$work/err" || fail "the refused file is not named as not sent"
! grep -q 'Refused:\|nothing of it was kept\|neither sent nor kept' "$work/err" ||
  fail "the message the service took is told as refused"
[ "$(grep -cxF 'customer: File refused.' "$work/out")" -eq 1 ] || fail "the sent message is not printed once"
! grep -qxF "$attached" <(sed -n '/^customer: File refused.$/,$p' "$work/out") ||
  fail "the refused file is listed under its message"
[ "$(control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions/s_' | grep -o 'File refused' | wc -l)" -eq 1 ] ||
  fail "the message was not posted once"
control POST faults/clear >/dev/null
"$demo" --origin "$origin" --store "$kept" --flush >"$work/out" || fail "the flush after the refused file failed"
grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
  fail "something of the refused file stayed stored: $(cat "$work/out")"

# A message kept unsent; a flush that cannot send it either names the failure.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/s_","action":"fail","status":503,"code":"unavailable","times":10}' >/dev/null
"$demo" --origin "$origin" --store "$kept" --message "Kept for later." >/dev/null 2>&1 &&
  fail "a refused send exited 0"
status=0
"$demo" --origin "$origin" --store "$kept" --flush >/dev/null 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "a flush that kept the message exited $status"
grep -qx 'error: Something stays stored that could not be sent.' "$work/err" || fail "no headline for the kept message"
grep -qxF '  The last failure: http: unavailable (HTTP status 503).' "$work/err" ||
  fail "the flush does not name its last failure"
grep -qxF "  Kept in $kept, not sent: 1 message." "$work/err" || fail "the flush does not say what stays"
control POST faults/clear >/dev/null
"$demo" --origin "$origin" --store "$kept" --flush >/dev/null || fail "the last flush failed"

# A message with a file kept unsent, which a later plain run's resume sends again and the service
# refuses for good: that run, which gave it up, names it and its file as not sent, whether its own
# message then went (the resume goes on) or the resume failed after giving it up (a conversation
# read fails): then its own message was neither sent nor kept. Nothing of it stays for a flush.
read_fails='{"method":"GET","pathPrefix":"/api/widget/v1/sessions/s_","action":"fail","status":503,"code":"unavailable","times":5}'
given_up_cases=(
  "the resume goes on||0|"
  "the resume fails after it|$read_fails|1|error: http: unavailable"
)
for case in "${given_up_cases[@]}"; do
  IFS='|' read -r name then want_status headline <<<"$case"
  echo "--- a kept send given up by a later run's resume: $name"
  control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/s_","action":"fail","status":503,"code":"unavailable","times":1}' >/dev/null
  "$demo" --origin "$origin" --store "$kept" --message "Kept with its file: $name." --attach "$work/note.txt" \
    >/dev/null 2>"$work/err" && fail "$name: a send kept unsent exited 0"
  grep -q '^  Kept in .*, not sent: .*the files of a send' "$work/err" || fail "$name: the send with a file was not kept: $(cat "$work/err")"
  control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/s_","action":"fail","status":400,"code":"message_rejected","times":1}' >/dev/null
  [ -z "$then" ] || control POST faults "$then" >/dev/null
  status=0
  "$demo" --origin "$origin" --store "$kept" --message "After the given-up one: $name." >"$work/out" 2>"$work/err" ||
    status=$?
  cat "$work/err"
  control POST faults/clear >/dev/null
  [ "$status" -eq "$want_status" ] || fail "$name: the plain run after the kept send exited $status"
  [ -z "$headline" ] || grep -qxF "$headline" "$work/err" || fail "$name: no headline"
  # Told the moment the client gave it up, before anything else the run says of it.
  grep -q '^note: Not sent: the files of an earlier send and their message: .*note.txt' "$work/err" ||
    fail "$name: the given-up send's file is not named"
  if [ "$want_status" -eq 0 ]; then
    grep -qxF "customer: After the given-up one: $name." "$work/out" || fail "$name: the plain run's own message was not sent"
  else
    grep -qxF "  This run's message was neither sent nor kept: run it again to send it." "$work/err" ||
      fail "$name: the run says nothing of its own message"
  fi
  "$demo" --origin "$origin" --store "$kept" --flush >"$work/out" || fail "$name: the flush after the given-up send failed"
  grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
    fail "$name: the given-up send stayed stored: $(cat "$work/out")"
  ! grep -qF "Kept with its file: $name." "$work/out" || fail "$name: the given-up send was delivered"
done

# A file refused for good on its upload after its message went, by a run killed once it marked
# the file given up but before it told it: its progress keeps the mark, its operation is gone.
# The next run's client tells it, and that run, a flush or a plain one, prints it as told (never
# as files another run sent) and sends nothing of it again.
marked_cases=(
  "a flush|--flush|1|error: The service refused the files of a stored send, which are not sent again."
  "a plain run|--message|0|"
)
for case in "${marked_cases[@]}"; do
  IFS='|' read -r name how want_status headline <<<"$case"
  echo "--- a file given up and left marked by a killed run, told by $name"
  control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":503,"code":"unavailable","times":1}' >/dev/null
  "$demo" --origin "$origin" --store "$kept" --message "Its file marked: $name." --attach "$work/note.txt" \
    >/dev/null 2>"$work/err" && fail "$name: a send whose upload failed exited 0"
  grep -q '^  Kept in .*, not sent: .*the files of a send' "$work/err" || fail "$name: the file was not kept: $(cat "$work/err")"
  rm "$kept/pending-attachment-operations.json"
  refusal='"refusal":{"code":"http","status":422,"message":"Velmora request failed.","detail":"The service refused these files for good, and they were not sent: note.txt. Refusal: unprocessable","delivered":true,"unsentFiles":["note.txt"]}'
  sed -i 's/}}$/,'"$refusal"'}}/' "$kept/pending-attachments.json"
  uploads=$(count_requests PUT /api/widget/v1/uploads/)
  args=(--flush)
  [ "$how" = --flush ] || args=(--message "After the marked file: $name.")
  status=0
  "$demo" --origin "$origin" --store "$kept" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/err"
  [ "$status" -eq "$want_status" ] || fail "$name: exited $status"
  [ -z "$headline" ] || grep -qxF "$headline" "$work/err" || fail "$name: no headline"
  grep -qxF 'note: Not sent: the file note.txt, given up for good (http: Velmora request failed (HTTP status 422; The service refused these files for good, and they were not sent: note.txt. Refusal: unprocessable)); the service has their message without it.' \
    "$work/err" || fail "$name: the given-up file is not told"
  ! grep -q 'another run' "$work/out" "$work/err" || fail "$name: the given-up file is put down to another run"
  "$demo" --origin "$origin" --store "$kept" --flush >"$work/out" || fail "$name: the flush after it failed"
  grep -qx 'Nothing was stored to send in the stored session.' "$work/out" ||
    fail "$name: the marked file stayed stored: $(cat "$work/out")"
  [ "$(count_requests PUT /api/widget/v1/uploads/)" -eq "$uploads" ] || fail "$name: the marked file was uploaded again"
done

# Nothing listening: no connection is made, so nothing reached the service, and the run never
# says the service may hold its message.
echo "--- nothing listening"
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
status=0
"$demo" --origin "$origin" --message "Into the void." >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "nothing listening: exited $status"
grep -qxF '  Nothing reached the service: no connection could be made.' "$work/err" ||
  fail "nothing listening: the run does not say that nothing reached the service"
grep -qF "  Not sent: the session's first message." "$work/err" ||
  fail "nothing listening: the run does not say that its message was not sent"
! grep -q 'may hold\|not confirmed' "$work/err" || fail "nothing listening: the run says the service may hold its message"
