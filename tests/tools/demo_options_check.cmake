# The command line of the demo and of the other tools: --help on the standard output, option
# mistakes refused before anything is sent, messages from files and the standard input, and a
# store that a second run resumes with the in-process service.
# Needs -DDEMO=<velmora-demo> -DSERVICE=<velmora-widget-service> -DGALLERY=<velmora-gallery>
# -DWORK_DIR=<scratch directory>.
# Empty arguments are cases of their own: lists keep their empty elements.
cmake_policy(SET CMP0007 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")

# Runs a command in WORK_DIR, each argument passed as it is (an empty one too), the standard
# input from the file after a leading INPUT; sets status, out and err.
function(run)
  set(arguments "${ARGN}")
  set(input)
  list(GET arguments 0 first)
  if(first STREQUAL "INPUT")
    list(GET arguments 1 inputFile)
    list(REMOVE_AT arguments 0 1)
    set(input "INPUT_FILE \"${inputFile}\"")
  endif()
  set(command)
  foreach(argument IN LISTS arguments)
    string(REPLACE "\\" "\\\\" argument "${argument}")
    string(REPLACE "\"" "\\\"" argument "${argument}")
    string(REPLACE "$" "\\$" argument "${argument}")
    string(APPEND command " \"${argument}\"")
  endforeach()
  cmake_language(EVAL CODE
    "execute_process(COMMAND ${command} ${input} WORKING_DIRECTORY \"${WORK_DIR}\"
                     RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Fails with `message` unless `condition` (the text of an if() condition) holds.
function(expect condition message)
  cmake_language(EVAL CODE "if(${condition})\nset(holds TRUE)\nelse()\nset(holds FALSE)\nendif()")
  if(NOT holds)
    message(FATAL_ERROR "${message}\nstatus ${status}\nstdout \"${out}\"\nstderr \"${err}\"")
  endif()
endfunction()

# --help: usage on the standard output and exit 0; an unknown option: a usage error.
foreach(tool DEMO SERVICE GALLERY)
  get_filename_component(name "${${tool}}" NAME)
  run(${${tool}} --help)
  string(FIND "${out}" "usage: ${name}" at)
  expect("status EQUAL 0 AND at EQUAL 0 AND err STREQUAL \"\"" "${name} --help")
  run(${${tool}} --colour blue)
  expect("NOT status EQUAL 0 AND out STREQUAL \"\" AND err MATCHES \"^error: Unknown option --colour\"" "${name} --colour blue")
endforeach()
if(EXISTS "${WORK_DIR}/--help" OR EXISTS "${WORK_DIR}/--colour")
  message(FATAL_ERROR "the gallery took an option for its folder")
endif()
run(${DEMO} --help)
foreach(shown "--integration ID      integration identifier (default local-demo)"
              "--locale L            the locale sent to the service (default en)"
              "--message-file PATH" "order-detail                orderRef"
              "list-orders                 [query]" "confirm-commerce-proposal   proposalId, input, idempotencyKey"
              "client-tool-status          callId")
  string(FIND "${out}" "${shown}" at)
  expect("NOT at EQUAL -1" "velmora-demo --help does not show \"${shown}\"")
endforeach()

# Option mistakes ("expected start of the error line|argument|argument..."): each fails before
# anything is sent, with nothing on the standard output and no store made.
set(never "${WORK_DIR}/never")
file(WRITE "${WORK_DIR}/blank.txt" " \t\n")
file(WRITE "${WORK_DIR}/afile" "not a directory")
string(REPEAT "x" 1048577 overMessageLimit)
file(WRITE "${WORK_DIR}/long.txt" "${overMessageLimit}")
string(ASCII 233 latin1E)
file(WRITE "${WORK_DIR}/latin1.txt" "caf${latin1E}")
set(cases
  "--message is empty.|--store|${never}|--message|Hello there|--message|"
  "The 3rd message, from ${WORK_DIR}/blank.txt, is blank|--store|${never}|--message|One|--message|Two|--message-file|${WORK_DIR}/blank.txt"
  "The 1st message's file ${WORK_DIR}/missing.txt does not exist.|--store|${never}|--message-file|${WORK_DIR}/missing.txt"
  "The 1st message's file ${WORK_DIR} is not a regular file.|--store|${never}|--message-file|${WORK_DIR}"
  "The 1st message, from ${WORK_DIR}/long.txt, is larger than 1 MiB|--store|${never}|--message-file|${WORK_DIR}/long.txt"
  "The 2nd message, from ${WORK_DIR}/latin1.txt, is not UTF-8 text.|--store|${never}|--message|Hello there|--message-file|${WORK_DIR}/latin1.txt"
  "--message-file - reads the standard input, which holds one message: give it once.|--store|${never}|--message-file|-|--message-file|-"
  "--store is empty.|--store|"
  "--store is given twice, but it takes one value.|--store|${never}|--store|${never}"
  "The store ${WORK_DIR}/afile is not a directory.|--store|${WORK_DIR}/afile"
  "--token is empty.|--store|${never}|--token|"
  "--integration is empty.|--store|${never}|--integration|"
  "--message needs a value.|--store|${never}|--message"
  "Unknown option -m.|--store|${never}|-m|Hello"
  "--flush sends what an earlier run left in its store: give that run's --store DIR.|--flush"
  "--flush sends nothing new: leave out --message and --message-file.|--store|${never}|--flush|--message|Hi there"
  "--flush and --operation cannot be combined.|--store|${never}|--flush|--operation|{\"operation\":\"list-orders\"}"
  "--attach goes with a message: leave out --flush and --operation.|--store|${never}|--attach|${WORK_DIR}/afile|--operation|{\"operation\":\"list-orders\"}"
  "--operation takes one JSON object, and this is not JSON.|--store|${never}|--operation|{\"operation\":"
  "--operation takes one JSON object, not another JSON value.|--store|${never}|--operation|[1]"
  "There is no operation \"refund\" (--help lists them).|--store|${never}|--operation|{\"operation\":\"refund\"}"
  "The operation order-detail needs \"orderRef\" (it takes orderRef).|--store|${never}|--operation|{\"operation\":\"order-detail\"}"
  "The operation list-orders has no member \"page\".|--store|${never}|--operation|{\"operation\":\"list-orders\",\"page\":2}"
  "--origin ftp://example.com is refused: apiOrigin must use HTTPS.|--store|${never}|--origin|ftp://example.com")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" arguments "${case}")
  list(POP_FRONT arguments expected)
  run("${DEMO};${arguments}")
  string(FIND "${err}" "error: ${expected}" at)
  expect("NOT status EQUAL 0 AND at EQUAL 0 AND out STREQUAL \"\"" "for ${arguments}: expected \"error: ${expected}\"")
  if(EXISTS "${never}")
    message(FATAL_ERROR "for ${arguments}: the store was made although nothing was sent")
  endif()
endforeach()

# Messages a shell cannot pass: one from the standard input, one with line breaks from a file.
file(WRITE "${WORK_DIR}/stdin.txt" "Hello from the standard input\n")
file(WRITE "${WORK_DIR}/lines.txt" "Line one\nLine two\n")
run(INPUT "${WORK_DIR}/stdin.txt" ${DEMO} --message-file - --message-file lines.txt)
expect("status EQUAL 0" "messages from files")
string(FIND "${out}" "customer: Hello from the standard input\n" fromInput)
string(FIND "${out}" "customer: Line one\nLine two\nai: " fromFile)
expect("fromInput EQUAL 0 AND fromFile GREATER 0" "the messages from files are not in the transcript")

# A store that a second run resumes: the in-process service keeps its sessions beside it.
set(store "${WORK_DIR}/store")
run(${DEMO} --store "${store}" --message "First visit.")
expect("status EQUAL 0" "the first run with a store")
run(${DEMO} --store "${store}" --message "Second visit.")
expect("status EQUAL 0" "the second run with a store")
set(resumed
  "customer: First visit.\n"
  "ai: Thanks for your message. You wrote: \"First visit.\"\n"
  "customer: Second visit.\n"
  "ai: Thanks for your message. You wrote: \"Second visit.\"\n")
string(JOIN "" resumed ${resumed})
expect("out STREQUAL resumed" "the second run did not go on with the first conversation")
run(${DEMO} --store "${store}" --flush)
string(APPEND resumed "Nothing was stored to send in the stored session.\n")
expect("status EQUAL 0 AND out STREQUAL resumed" "--flush with nothing stored")

# A service state the demo cannot use is refused with a sentence naming it, before anything is sent.
file(WRITE "${store}/widget-service.json" "{\"version\":1")
run(${DEMO} --store "${store}" --message "Third visit.")
expect("NOT status EQUAL 0 AND out STREQUAL \"\" AND err STREQUAL \"error: The widget service's state file ${store}/widget-service.json holds no state it can use: it is not JSON.\n\""
       "a damaged service state")
file(REMOVE_RECURSE "${WORK_DIR}")
