#!/usr/bin/env bash
# Several demo processes on one store at once, against the widget service as a program of its
# own, under faults of many kinds and kill -9 at random moments; then --flush until nothing is
# stored, and what the service holds is checked against what each run said:
#  - no message text and no file on the service twice, and every file on its own message;
#  - a message a run said it sent is there once, with its files (or its files named as not sent);
#  - a message a run kept is there once after the flushes, unless a flush named it refused;
#  - a message a run said was refused, or that it kept nothing of, is not there;
#  - a message of a killed run that was posted is there once, or named refused by some process;
#  - a run that failed says what became of its message, also when it failed while its resume
#    sent an earlier run's stored message; no run hangs or ends otherwise than 0, 1 or by our kill;
#  - nothing stays stored after the last flush;
#  - what the client gave up is printed by some process: a message or file of a run that is not
#    on the service is named by a run's own outcome or by a `note: ` a process printed as the
#    client told it, also when a process was killed just after a refusal (some kills are aimed
#    there: 12 to 56 ms after the service met a refusal fault, or 0 to 60 ms after a run's first
#    `note: `).
# Uploads answered 404 or 409 for good (every upload, as long as the fault lasts) are among the
# faults; a round that met one flushes first with those faults still on, up to
# WALK_FOR_GOOD_FLUSHES times (default 8) when files are stored, and counts whether they ended (given up and
# told) within them. The client bounds such files' attempts, every file of a message at each
# attempt, so a round whose files did not end so fails; with WALK_KEPT_FILES_END=0 (a client
# without that bound) what stays is only counted, and the flushes with no fault left then send
# it, checked as any kept file.
# Prints its figures (runs, kills, faults by kind, requests, files) and every violation found.
# Bounded: ROUNDS rounds (default 3; the environment's WALK_ROUNDS, when set, instead), no round
# begun after WALK_SECONDS (when set) from the start, and each round ending its processes after
# WALK_ROUND_SECONDS (default 90). WALK_SEED repeats a walk. Loopback only.
# usage: demo_process_walk.sh DEMO SERVICE WORK_DIR [ROUNDS]
set -euo pipefail
demo=$1 service=$2 work=$3 rounds=${WALK_ROUNDS:-${4:-3}}
. "$(dirname "$0")/widget_service_steps.sh"

seed=${WALK_SEED:-$(((RANDOM << 15) | RANDOM))}
RANDOM=$seed
round_limit=${WALK_ROUND_SECONDS:-90}
# Outside the folder the check removes as it ends.
kept=$3/walk-$seed
echo "walk: seed $seed, $rounds rounds"

# Figures over the whole walk.
runs=0 aimed_kills=0 for_good_rounds=0 for_good_ended=0 resume_failures=0 flush_failures=0 flush_resume_failures=0 final_flush_failures=0 final_flush_resume_failures=0 faulted_requests=0 file_runs=0 flush_runs=0 files_sent=0 kills=0 requests=0 final_flushes=0 messages_held=0
violations=() kept_rounds=()
declare -A fault_counts=() outcome_counts=()

violation() { violations+=("round $round: $*"); }
random_between() { echo $(($1 + RANDOM % ($2 - $1 + 1))); }
# A run's standard error on one line, for a violation's details.
said() { tr '\n' '|' <"$1" | sed 's/|*$//'; }

# --- Faults ---------------------------------------------------------------------------------------
# Each kind: a name and the fault, where @S@ stands for the path of the store's session once one is
# stored (before: any session's), and @D@ for a delay of 0.3 to 2.5 seconds. A session-post fault
# meets the next POST of any kind under sessions (a start, a resume, a message, an intent).
fault_kinds=(
  'session-post-503|{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"fail","status":503,"code":"unavailable"}'
  'session-post-400|{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"fail","status":400,"code":"field_invalid"}'
  'session-post-lost-answer|{"method":"POST","pathPrefix":"/api/widget/v1/sessions","action":"drop","afterCommit":true}'
  'resume-503|{"method":"POST","pathPrefix":"/api/widget/v1/sessions/resume","action":"fail","status":503,"code":"unavailable"}'
  'message-503|{"method":"POST","pathPrefix":"@S@messages","action":"fail","status":503,"code":"unavailable"}'
  'message-400|{"method":"POST","pathPrefix":"@S@messages","action":"fail","status":400,"code":"bad_request"}'
  'message-drop|{"method":"POST","pathPrefix":"@S@messages","action":"drop"}'
  'message-lost-answer|{"method":"POST","pathPrefix":"@S@messages","action":"drop","afterCommit":true}'
  'message-unreadable|{"method":"POST","pathPrefix":"@S@messages","action":"answer","status":200,"body":"<html>ok</html>","contentType":"text/html","afterCommit":true}'
  'intent-400|{"method":"POST","pathPrefix":"@S@messages/","action":"fail","status":400,"code":"field_invalid"}'
  'intent-503|{"method":"POST","pathPrefix":"@S@messages/","action":"fail","status":503,"code":"unavailable"}'
  'upload-400|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":400,"code":"field_invalid"}'
  'upload-503|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":503,"code":"unavailable"}'
  'upload-drop|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"drop"}'
  'upload-422|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":422,"code":"unprocessable"}'
  'upload-404-for-good|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":404,"code":"not_found"}'
  'upload-409-for-good|{"method":"PUT","pathPrefix":"/api/widget/v1/uploads/","action":"fail","status":409,"code":"conflict"}'
  'read-503|{"method":"GET","pathPrefix":"@S@messages","action":"fail","status":503,"code":"unavailable"}'
  'post-429|{"method":"POST","pathPrefix":"/api/widget/v1/","action":"fail","status":429,"code":"rate_limited","retryAfterSeconds":1}'
  'delay|{"pathPrefix":"/api/widget/v1/","delayMs":@D@}'
)

# Adds COUNT random faults, one every few tenths of a second, while the round's processes run;
# each goes to `$1/faults` as its kind and how many requests it meets. A kind named "-for-good"
# meets every such request from then on; it goes to `$1/for-good` too, to stay on for the first
# flushes after the round. After half the refusals (a 400, 404, 409 or 422), every run still going
# is killed 12 to 56 ms after the service recorded the request the refusal met: while the client
# marks, tells and forgets what it gives up.
inject_faults() {
  local folder=$1 count=$2 session kind fault times
  for _ in $(seq "$count"); do
    sleep "0.$(random_between 1 4)"
    session=$(grep -o '"sessionId":"[^"]*"' "$store/sessions.json" 2>/dev/null | head -1 | cut -d'"' -f4 || true)
    IFS='|' read -r kind fault <<<"${fault_kinds[RANDOM % ${#fault_kinds[@]}]}"
    if [ -n "$session" ]; then
      fault=${fault//@S@/\/api\/widget\/v1\/sessions\/$session\/}
    else
      fault=${fault//@S@messages\//\/api\/widget\/v1\/sessions\/}
      fault=${fault//@S@messages/\/api\/widget\/v1\/sessions\/}
    fi
    fault=${fault//@D@/$(random_between 300 2500)}
    # Most faults meet one request; some the next two or three.
    times=1
    ((RANDOM % 4)) || times=$(random_between 2 3)
    if [[ $kind == *-for-good ]]; then
      times=100000
      echo "${fault%\}},\"times\":$times}" >>"$folder/for-good"
    fi
    local method prefix before
    method=$(sed -n 's/.*"method":"\([A-Z]*\)".*/\1/p' <<<"$fault")
    prefix=$(sed -n 's/.*"pathPrefix":"\([^"]*\)".*/\1/p' <<<"$fault")
    before=$(count_requests "$method" "$prefix" || true)
    control POST faults "${fault%\}},\"times\":$times}" >/dev/null
    echo "$kind $times" >>"$folder/faults"
    if [[ $fault == *'"status":4'@(00|04|09|22)* ]] && ((RANDOM % 2)); then
      kill_after_refusal "$folder" "$method" "$prefix" "$before"
    fi
  done
}

# Kills every run of FOLDER still going 12 to 56 ms after the service recorded more than BEFORE
# requests of METHOD under PREFIX (waiting for that at most 3 seconds).
kill_after_refusal() {
  local folder=$1 method=$2 prefix=$3 before=$4 dir pid
  for _ in $(seq 150); do
    if [ "$(count_requests "$method" "$prefix" || true)" -gt "$before" ]; then
      sleep "0.0$(random_between 12 56)"
      for dir in "$folder"/p[0-9]*; do
        [ -e "$dir/pid" ] && [ ! -e "$dir/status" ] || continue
        pid=$(cat "$dir/pid")
        kill -9 "$pid" 2>/dev/null && touch "$dir/aimed"
      done
      return
    fi
    sleep 0.02
  done
}

# --- What the runs said ---------------------------------------------------------------------------
# Sets `outcome` for the message run in FOLDER (its `status`, `out` and `err`):
#   sent      it said the service has its message (with its files when `files_told` is "sent")
#   kept      it kept its message for --flush (or the service may hold it)
#   refused   the service refused it, or the run kept nothing of it (as when it failed before its
#             send began, resuming the stored session)
#   killed    we ended it
#   untold    it failed and said nothing of its message
#   abnormal  it ended otherwise than 0, 1 or by our kill
# and `files_told`: "sent", "kept" (to finish by --flush) or "" (nothing said).
read_outcome() {
  local folder=$1 status
  status=$(cat "$folder/status")
  files_told=""
  if [ -e "$folder/hung" ]; then
    outcome=hung
  elif [ "$status" -eq 137 ]; then
    outcome=killed
  elif [ "$status" -eq 0 ]; then
    outcome=sent files_told=sent
  elif [ "$status" -ne 1 ]; then
    outcome=abnormal
  elif grep -q "^  Sent: the .* and its files; the service has it" "$folder/err"; then
    outcome=sent files_told=sent
  elif grep -q "^  Sent: the .*; the service has it" "$folder/err"; then
    outcome=sent
  elif grep -q "^  Kept in .*, not \(sent\|confirmed by the service\): .*\(first message\|message\)" "$folder/err"; then
    outcome=kept
  elif grep -q "^  Refused: the service will not take\|kept nothing\|neither sent nor kept" "$folder/err"; then
    outcome=refused
  else
    outcome=untold
  fi
  if [ -z "$files_told" ] && grep -q "^  Kept in .*, not sent: .*the files of a send" "$folder/err"; then
    files_told=kept
  fi
}

# --- One round ------------------------------------------------------------------------------------
walk_round() {
  local folder=$work/round-$round
  mkdir -p "$folder"
  store=$folder/store
  start_service "round-$round" --state-file "$folder/service.json"
  local started=$SECONDS

  # Half the rounds begin on a stored session, half with every process racing to open one.
  local opened=no
  if ((RANDOM % 2)); then
    "$demo" --origin "$origin" --store "$store" --message "Walk $round opening." >/dev/null ||
      violation "the opening run failed"
    opened=yes
  fi

  local processes i kill_at
  processes=$(random_between 4 8)
  inject_faults "$folder" "$(random_between 2 7)" &
  local injector=$!
  pids+=($injector)
  local run_pids=() killers=()
  for i in $(seq "$processes"); do
    local dir=$folder/p$i
    mkdir -p "$dir"
    local args=(--origin "$origin" --store "$store")
    if ((i > 1 && RANDOM % 8 == 0)); then
      echo flush >"$dir/kind"
      args+=(--flush)
      flush_runs=$((flush_runs + 1))
    else
      echo message >"$dir/kind"
      local text="Walk $round.$i $RANDOM$RANDOM"
      echo "$text" >"$dir/text"
      args+=(--message "$text")
      : >"$dir/files"
      if ((RANDOM % 3 == 0)); then
        local f
        for f in $(seq "$(random_between 1 2)"); do
          local name=w$round-$i-$f.txt
          printf 'file %s of run %s.%s' "$f" "$round" "$i" >"$dir/$name"
          echo "$name" >>"$dir/files"
          args+=(--attach "$dir/$name")
          files_sent=$((files_sent + 1))
        done
        file_runs=$((file_runs + 1))
      fi
    fi
    runs=$((runs + 1))
    "$demo" "${args[@]}" >"$dir/out" 2>"$dir/err" &
    echo $! >"$dir/pid"
    run_pids+=($!)
    pids+=($!)
    # Some processes are killed at a random moment of their run, some just after they printed
    # what the client told them it gave up.
    if ((RANDOM % 5 < 2)); then
      kill_at=$(random_between 2 90)
      (sleep "$((kill_at / 100)).$(printf '%02d' $((kill_at % 100)))"; kill -9 "${run_pids[-1]}" 2>/dev/null || true) &
      killers+=($!)
      pids+=($!)
    elif ((RANDOM % 2)); then
      kill_at=$(random_between 0 60)
      (
        pid=${run_pids[-1]}
        while kill -0 "$pid" 2>/dev/null; do
          if grep -qs '^note: ' "$dir/err"; then
            sleep "0.0$(printf '%02d' "$kill_at")"
            kill -9 "$pid" 2>/dev/null && touch "$dir/aimed"
            break
          fi
          sleep 0.005
        done
      ) &
      killers+=($!)
      pids+=($!)
    fi
    sleep "0.$(random_between 0 3)"
  done

  # Every process ends by itself or by our kill; one still running at the round's limit hangs.
  local status
  for i in $(seq "$processes"); do
    local pid=${run_pids[i - 1]}
    while kill -0 "$pid" 2>/dev/null && ((SECONDS - started < round_limit)); do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      touch "$folder/p$i/hung"
      kill -9 "$pid" 2>/dev/null || true
    fi
    status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "$status" >"$folder/p$i/status"
    [ "$status" -eq 137 ] && [ ! -e "$folder/p$i/hung" ] && kills=$((kills + 1))
    [ "$status" -eq 137 ] && [ -e "$folder/p$i/aimed" ] && aimed_kills=$((aimed_kills + 1))
  done
  wait "$injector" 2>/dev/null || true
  for pid in "${killers[@]}"; do wait "$pid" 2>/dev/null || true; done
  local kind times
  while read -r kind times; do
    fault_counts[$kind]=$((${fault_counts[$kind]:-0} + 1))
    [[ $kind == *-for-good ]] || faulted_requests=$((faulted_requests + times))
  done <"$folder/faults"

  # Files kept on an upload answered 404 or 409 for good: flushes with those faults still on,
  # until nothing is stored or the client's bound should have ended them.
  local flushed=no n
  if [ -s "$folder/for-good" ] && grep -q '"attachments"' "$store/pending-attachment-operations.json" "$store/pending-attachments.json" 2>/dev/null; then
    for_good_rounds=$((for_good_rounds + 1))
    control POST faults/clear >/dev/null
    local fault
    while read -r fault; do control POST faults "$fault" >/dev/null; done <"$folder/for-good"
    for n in $(seq "${WALK_FOR_GOOD_FLUSHES:-8}"); do
      status=0
      timeout 60 "$demo" --origin "$origin" --store "$store" --flush \
        >"$folder/flush-for-good-$n.out" 2>"$folder/flush-for-good-$n.err" || status=$?
      final_flushes=$((final_flushes + 1))
      [ "$status" -le 1 ] || violation "a flush under faults for good ended with status $status: $(said "$folder/flush-for-good-$n.err")"
      if [ "$status" -eq 0 ] && grep -qx 'Nothing was stored to send in the stored session.\|No session to resume and nothing stored to send.' "$folder/flush-for-good-$n.out"; then
        flushed=yes
        break
      fi
    done
    if [ "$flushed" = yes ]; then
      for_good_ended=$((for_good_ended + 1))
    elif [ "${WALK_KEPT_FILES_END:-1}" = 1 ]; then
      violation "files answered 404 or 409 for good stay stored after $n flushes: $(said "$folder/flush-for-good-$n.err")"
    fi
    flushed=no
  fi

  # Flush, with no faults left, until nothing is stored.
  control POST faults/clear >/dev/null
  for n in 1 2 3 4 5 6; do
    status=0
    timeout 60 "$demo" --origin "$origin" --store "$store" --flush \
      >"$folder/flush-$n.out" 2>"$folder/flush-$n.err" || status=$?
    final_flushes=$((final_flushes + 1))
    if [ "$status" -eq 0 ] && grep -qx 'Nothing was stored to send in the stored session.\|No session to resume and nothing stored to send.' "$folder/flush-$n.out"; then
      flushed=yes
      break
    fi
    [ "$status" -le 1 ] || violation "a flush ended with status $status: $(said "$folder/flush-$n.err")"
    if [ "$status" -eq 1 ]; then
      final_flush_failures=$((final_flush_failures + 1))
      ! grep -q "^  While resuming the stored session " "$folder/flush-$n.err" ||
        final_flush_resume_failures=$((final_flush_resume_failures + 1))
    fi
  done
  [ "$flushed" = yes ] ||
    violation "something stays stored after $n flushes: $(said "$folder/flush-$n.out") $(said "$folder/flush-$n.err")"
  local file
  for file in outbox.json pending-sessions.json pending-attachments.json pending-attachment-operations.json; do
    [ ! -s "$store/$file" ] || [[ $(tr -d ' \n' <"$store/$file") == @(\[\]|\{\}) ]] ||
      violation "$file is not empty after the last flush: $(head -c 300 "$store/$file")"
  done

  local recorded
  recorded=$(count_requests "" /api/widget/v1/)
  # The posted messages, for how often each text was sent.
  control GET 'requests?method=POST&pathPrefix=/api/widget/v1/sessions' >"$folder/posted.json"
  requests=$((requests + recorded))
  # The service writes its state as it stops.
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  # Every process of the round has ended and been waited for.
  pids=()
  local before=${#violations[@]}
  check_round "$folder"
  # A round that found a fault keeps its folder (runs' output, store, service state) for a look.
  if ((${#violations[@]} > before)); then
    rm -rf "$kept/round-$round"
    mkdir -p "$kept"
    cp -r "$folder" "$kept/round-$round"
    kept_rounds+=("$kept/round-$round")
  fi
  echo "round $round: $processes processes (session opened first: $opened), $(wc -l <"$folder/faults") faults, $recorded requests, $((SECONDS - started)) s"
}

# --- What the service holds -----------------------------------------------------------------------
check_round() {
  local folder=$1 state
  state=$(cat "$folder/service.json")
  # Uploaded files: id, then name.
  declare -A file_name=()
  local object id name
  while read -r object; do
    [[ $object == *'"uploaded":true'* ]] || continue
    id=$(sed 's/^{"id":"\([^"]*\)".*/\1/' <<<"$object")
    name=$(sed 's/.*"fileName":"\([^"]*\)".*/\1/' <<<"$object")
    file_name[$id]=$name
  done < <(grep -oE '\{"id":"a_[0-9]+","sessionId":"[^"]*","messageId":"[^"]*","fileName":"[^"]*"[^{}]*\}' <<<"$state")
  # The customers' messages: text, then the names of their files.
  declare -A held=() files_of=() file_count=()
  local text ids
  while read -r object; do
    text=$(sed 's/.*"bodyText":"\([^"]*\)".*/\1/' <<<"$object")
    ids=$(sed 's/.*"attachmentIds":\[\([^]]*\)\].*/\1/' <<<"$object" | tr -d '"' | tr ',' ' ')
    held[$text]=$((${held[$text]:-0} + 1))
    messages_held=$((messages_held + 1))
    local names=""
    for id in $ids; do
      name=${file_name[$id]:-"(not uploaded: $id)"}
      names+="$name "
      file_count[$name]=$((${file_count[$name]:-0} + 1))
    done
    files_of[$text]=$names
  done < <(grep -oE '\{"id":"m_[0-9]+","direction":"outbound","authorKind":"customer","bodyText":"[^"]*"[^{}]*\}' <<<"$state")
  for text in "${!held[@]}"; do
    [ "${held[$text]}" -eq 1 ] || violation "\"$text\" is on the service ${held[$text]} times"
  done
  for name in "${!file_count[@]}"; do
    [ "${file_count[$name]}" -eq 1 ] || violation "the file $name is on the service ${file_count[$name]} times"
  done

  # What the flushes named: refused messages and files not sent.
  local told
  told=$(cat "$folder"/flush-*.err "$folder"/p[0-9]*/err 2>/dev/null || true)

  local dir kind
  for dir in "$folder"/p[0-9]*; do
    kind=$(cat "$dir/kind")
    if grep -q "^  While resuming the stored session " "$dir/err"; then
      if [ "$kind" = flush ]; then
        flush_resume_failures=$((flush_resume_failures + 1))
      else
        resume_failures=$((resume_failures + 1))
      fi
    fi
    if [ "$kind" = flush ]; then
      [ "$(cat "$dir/status")" -ne 1 ] || flush_failures=$((flush_failures + 1))
      read_outcome "$dir"
      [ "$outcome" != hung ] && [ "$outcome" != abnormal ] ||
        violation "a flush ${outcome}: status $(cat "$dir/status"): $(said "$dir/err")"
      continue
    fi
    text=$(cat "$dir/text")
    read_outcome "$dir"
    outcome_counts[$outcome]=$((${outcome_counts[$outcome]:-0} + 1))
    local count=${held[$text]:-0} named_refused=no
    grep -qF "Refused: the message \"$text\"" <<<"$told" && named_refused=yes
    # A message given up with its files is named by them.
    local wanted
    for wanted in $(cat "$dir/files"); do
      grep -q "^\(note: \|  \)Not sent: the files of an earlier send and their message: .*$wanted" <<<"$told" &&
        named_refused=yes
    done
    local what="\"$text\" ($outcome, status $(cat "$dir/status"), on the service $count times)"
    local posted
    posted=$({ grep -oF "$text\\\"" "$folder/posted.json" || true; } | wc -l)
    case $outcome in
      sent)
        [ "$count" -eq 1 ] || violation "$what: said sent: $(said "$dir/err")" ;;
      kept)
        [ "$count" -eq 1 ] || [ "$named_refused" = yes ] ||
          violation "$what: kept, but after the flushes neither on the service nor named refused: $(said "$dir/err")" ;;
      refused)
        [ "$count" -eq 0 ] || violation "$what: said not sent: $(said "$dir/err")" ;;
      killed)
        # Posted, then gone: refused, which some process was told and printed at once.
        [ "$posted" -eq 0 ] || [ "$count" -eq 1 ] || [ "$named_refused" = yes ] ||
          violation "$what: posted $posted times, then neither on the service nor named refused" ;;
      untold)
        violation "$what: failed without saying what became of its message: $(said "$dir/err")" ;;
      *)
        violation "$what: $(said "$dir/err")" ;;
    esac
    # A flush that named it refused met a refusal of a repeat (a fault the service answered in
    # place of its recorded answer) only if the service took an earlier post of it.
    [ "$named_refused" = no ] || [ "$count" -eq 0 ] || [ "$posted" -gt 1 ] ||
      violation "$what: named refused by a flush, yet on the service, posted $posted times"
    # A run that ended well shows its message and files in the conversation it prints.
    if [ "$(cat "$dir/status")" -eq 0 ]; then
      grep -qxF "customer: $text" "$dir/out" || violation "$what: ended well without showing its message"
      for wanted in $(cat "$dir/files"); do
        grep -q "^  attached: $wanted " "$dir/out" || violation "$what: ended well without showing $wanted"
      done
    fi
    # Its files: on its message, each of them, unless told as not sent; on no other message.
    local missing=""
    for wanted in $(cat "$dir/files"); do
      [[ " ${files_of[$text]:-} " == *" $wanted "* ]] && continue
      [ "$count" -eq 0 ] && continue
      # Told as not sent where the files are given up, or in the cause of the run's failure.
      grep -qi "not sent.*$wanted" <<<"$told" && continue
      missing+="$wanted "
    done
    if [ -n "$missing" ]; then
      if [ "$files_told" = sent ]; then
        violation "$what: said sent with its files, but ${missing}are not on it: $(said "$dir/err")"
      else
        violation "$what: on the service without ${missing}and nothing told them not sent: $(said "$dir/err")"
      fi
    fi
    for name in ${files_of[$text]:-}; do
      grep -qx "$name" "$dir/files" || violation "$what: carries $name, which is not its file"
    done
  done
}

rounds_done=0
for round in $(seq "$rounds"); do
  [ -z "${WALK_SECONDS:-}" ] || ((SECONDS < WALK_SECONDS)) || break
  walk_round
  rounds_done=$round
done

fault_total=0 fault_list=""
for kind in $(printf '%s\n' "${!fault_counts[@]}" | sort); do
  fault_total=$((fault_total + fault_counts[$kind]))
  fault_list+=" $kind ${fault_counts[$kind]},"
done
outcome_list=""
for kind in $(printf '%s\n' "${!outcome_counts[@]}" | sort); do
  outcome_list+=" $kind ${outcome_counts[$kind]},"
done
echo "walk: $rounds_done rounds, $runs runs ($file_runs with $files_sent files, $flush_runs flushes), $kills kill -9 ($aimed_kills aimed just after a refusal or a note), $fault_total faults for up to $faulted_requests requests and every upload after one for good (${fault_list%,} ), $requests requests, $final_flushes final flushes, $messages_held customer messages on the service"
echo "walk: outcomes:${outcome_list%,}"
echo "walk: $resume_failures message runs failed while resuming, $flush_failures flush runs failed ($flush_resume_failures while resuming), $final_flush_failures final flushes failed ($final_flush_resume_failures while resuming)"
echo "walk: $for_good_rounds rounds kept files beside uploads answered 404 or 409 for good; they ended under those faults in $for_good_ended"
echo "walk: ${#violations[@]} violations"
for line in "${violations[@]}"; do echo "  $line"; done
((${#kept_rounds[@]} == 0)) || echo "walk: their rounds' runs, stores and service states: ${kept_rounds[*]}"
[ "${#violations[@]}" -eq 0 ] || exit 1
echo "ok"
