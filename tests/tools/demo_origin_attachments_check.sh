#!/usr/bin/env bash
# Runs the demo with files against the widget service as a program of its own (--origin), twice
# with one store: the first run opens a session with a file, the second resumes it and sends a
# message with a file in it. Then a failed upload: "error: CODE: message" and a failed exit.
# usage: demo_origin_attachments_check.sh DEMO SERVICE WORK_DIR
set -euo pipefail
demo=$1 service=$2 work=$3
. "$(dirname "$0")/widget_service_steps.sh"
start_service only

printf 'first file' >"$work/first.txt"
printf 'the second file' >"$work/second.csv"
run() { "$demo" --origin "$origin" --store "$work/store" "$@"; }

run --message "Here is the first." --attach "$work/first.txt" >"$work/first.out"
cat "$work/first.out"
grep -qx '  attached: first.txt (text/plain, 10 bytes)' "$work/first.out" ||
  fail "the first run did not list its file"

run --message "And the second." --attach "$work/second.csv" >"$work/second.out"
cat "$work/second.out"
# The resumed conversation, then the new message with its file.
expected=$'customer: Here is the first.\n  attached: first.txt (text/plain, 10 bytes)\nai: Thanks for your message. You wrote: "Here is the first."\ncustomer: And the second.\n  attached: second.csv (text/csv, 15 bytes)\n'
[[ "$(cat "$work/second.out")" == "${expected}"* ]] || fail "the second run did not go on in the stored session"

# The service opened one session and got both files' bytes (it writes "/" as "\/").
sessions=$(control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions')
[ "$(grep -oF '"path":"\/api\/widget\/v1\/sessions",' <<<"$sessions" | wc -l)" -eq 1 ] ||
  fail "expected one session start: $sessions"
uploads=$(control GET 'requests?method=PUT&pathPrefix=/api/widget/v1/uploads/')
grep -q '"body":"first file"' <<<"$uploads" && grep -q '"body":"the second file"' <<<"$uploads" ||
  fail "the service did not receive both files: $uploads"

# A refused upload fails the run with the error's code and message.
control POST faults '{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":403,"code":"upload_forbidden"}' >/dev/null
if run --message "A third." --attach "$work/first.txt" >"$work/third.out" 2>"$work/third.err"; then
  fail "a failed upload exited 0"
fi
cat "$work/third.err"
grep -qx 'error: http: upload_forbidden' "$work/third.err" || fail "no error line for the failed upload"
# ...and says what stays stored and how to send it.
grep -qF "Kept in $work/store, not sent: the files of a send." "$work/third.err" ||
  fail "the failed upload did not say what stays stored"
grep -qF -- "--flush sends it" "$work/third.err" || fail "the failed upload did not point to --flush"

# --flush finishes the stored files: the upload goes again and nothing stays stored.
run --flush >"$work/flush.out" 2>"$work/flush.err" || { cat "$work/flush.err"; fail "--flush of the stored files failed"; }
cat "$work/flush.out"
grep -q '^sent: the files of message ' "$work/flush.out" || fail "--flush did not send the stored files"
grep -qx 'customer: A third.' "$work/flush.out" || fail "--flush did not show the conversation"
grep -qx '  attached: first.txt (text/plain, 10 bytes)' <(sed -n '/^customer: A third\.$/,$p' "$work/flush.out") ||
  fail "the third message's file is not listed after --flush"
for store in pending-attachments pending-attachment-operations; do
  [ "$(tr -d ' \n' <"$work/store/$store.json")" = '{}' ] || [ "$(tr -d ' \n' <"$work/store/$store.json")" = '[]' ] ||
    fail "$store.json still holds the send: $(cat "$work/store/$store.json")"
done

# A message whose send is cut off stays in the outbox; a --flush that cannot send it fails and
# says so; the next one sends it.
control POST faults '{"method":"POST","pathPrefix":"/api/widget/v1/sessions/","action":"drop","times":20}' >/dev/null
if run --message "A fourth." >"$work/fourth.out" 2>"$work/fourth.err"; then
  fail "a dropped send exited 0"
fi
cat "$work/fourth.err"
grep -qF "Kept in $work/store, not confirmed by the service: 1 message." "$work/fourth.err" || fail "the dropped send did not say the message is kept"
if run --flush >"$work/flush2.out" 2>"$work/flush2.err"; then
  fail "a --flush that could not send exited 0"
fi
cat "$work/flush2.err"
grep -qF "not confirmed by the service: 1 message." "$work/flush2.err" || fail "the failed --flush did not say what stays stored"
control POST faults/clear >/dev/null
run --flush >"$work/flush3.out" 2>"$work/flush3.err" || { cat "$work/flush3.err"; fail "the last --flush failed"; }
cat "$work/flush3.out"
grep -q '^sent: message ' "$work/flush3.out" || fail "--flush did not send the kept message"
grep -qx 'customer: A fourth.' "$work/flush3.out" || fail "the kept message is not in the conversation"
[ "$(grep -c '^customer: A fourth\.$' "$work/flush3.out")" -eq 1 ] || fail "the kept message was sent twice"

# A mistake in the second message fails before the first is sent: the service sees nothing.
control POST requests/clear >/dev/null
if run --message "Fine." --message "  " >"$work/mistake.out" 2>"$work/mistake.err"; then
  fail "a blank second message exited 0"
fi
grep -qx 'error: --message is empty.' "$work/mistake.err" ||
  fail "no sentence for the blank message: $(cat "$work/mistake.err")"
[ "$(control GET requests)" = '{"ok":true,"requests":[]}' ] || fail "requests reached the service: $(control GET requests)"
