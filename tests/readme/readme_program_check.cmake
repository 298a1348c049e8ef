# Runs the README's complete console program twice against a local widget service, as a reader
# who copied it would: the first run opens a conversation and keeps it in the default stores, the
# second goes on with it. Each run has to print the answer to the message it sent and end by
# itself; a run that waits for an answer it has already read hangs until the program's own 30 s
# wait runs out, so a run is stopped (and the check failed) after 15 s. The runs are made against
# an assistant that answers after the service's usual delay and against one that answers at once,
# whose answer the read that ends a send may already hold. Before the second run, the stores hold
# a message an ended process left marked refused: the second run has to print it as its resume
# tells it. Given an origin the client refuses, the program has to say so and end with status 1.
#
# Needs -DPROGRAM=<the README's program> -DSERVICE=<velmora-widget-service> -DWORK_DIR=<scratch>
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/own_work_dir.cmake")

set(servicePid "")
# Ends the service (if it runs) before failing, so no process outlives the check.
function(fail)
  if(servicePid)
    execute_process(COMMAND kill ${servicePid})
  endif()
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()
set(RUN_TIMEOUT 15)
include("${CMAKE_CURRENT_LIST_DIR}/../install/check_steps.cmake")

# The service as started for an assistant that answers at once.
set(serviceAtOnce "${WORK_DIR}/service-answering-at-once.sh")
file(WRITE "${serviceAtOnce}" "#!/bin/sh\nexec '${SERVICE}' --assistant-delay-ms 0 \"$@\"\n")
file(CHMOD "${serviceAtOnce}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(answer "ai: Thanks for your message. You wrote: \"Where is my order\\?\"\n")
foreach(assistant IN ITEMS usual at-once)
  if(assistant STREQUAL "usual")
    startWidgetService("${SERVICE}")
  else()
    file(REMOVE "${WORK_DIR}/service.out") # the origin read is the new service's
    startWidgetService("${serviceAtOnce}")
  endif()
  # The program keeps its conversation in the default stores: the data folder is this run's.
  set(data "${WORK_DIR}/data-${assistant}")
  set(program ${CMAKE_COMMAND} -E env "XDG_DATA_HOME=${data}" "${PROGRAM}" "${origin}")
  foreach(run IN ITEMS first second)
    if(run STREQUAL "second")
      # A process ended after it marked a stored message refused, before it told it: the next
      # run's resume tells it, once, as an event, which the program hears only because it
      # listens before it resumes.
      file(WRITE "${data}/Velmora/outbox.json" "[{\"id\":\"left-refused\",\"accountScope\":\"example-account\",\"sessionId\":\"s_0\",\"requestBody\":\"e30=\",\"input\":{\"text\":\"Left refused by an ended run.\",\"idempotencyKey\":\"left-refused\"},\"createdAt\":\"2026-01-01T00:00:00Z\",\"attempts\":0,\"refusal\":{\"code\":\"message-rejected\",\"status\":400,\"message\":\"message_rejected\",\"delivered\":false,\"unsentFiles\":[]}}]")
    endif()
    execute_process(COMMAND ${program} WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT ${RUN_TIMEOUT}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      fail("the ${run} run of the README's program failed (${status}):\n${out}\n${err}")
    endif()
    if(run STREQUAL "second" AND NOT err MATCHES "not sent: \"Left refused by an ended run.\" \\(message-rejected: message_rejected\\)")
      fail("the second run of the README's program did not print what an ended run left "
           "refused:\n${err}")
    endif()
    # The conversation printed ends with the answer to this run's message.
    string(REGEX MATCHALL "customer: Where is my order\\?\n${answer}" exchanges "${out}")
    list(LENGTH exchanges count)
    if(run STREQUAL "first")
      set(expected 1)
    else()
      set(expected 2)
    endif()
    if(NOT count EQUAL expected OR NOT out MATCHES "${answer}$")
      fail("the ${run} run of the README's program (assistant answering ${assistant}) printed "
           "${count} exchanges, not ${expected} ending the conversation:\n${out}")
    endif()
  endforeach()
  if(NOT EXISTS "${data}/Velmora/sessions.json")
    fail("the README's program kept no session in the default stores")
  endif()
  execute_process(COMMAND kill ${servicePid})
  set(servicePid "")
endforeach()

# An origin the client refuses ends the program with the error and status 1, not in terminate.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_DATA_HOME=${WORK_DIR}/data" "${PROGRAM}"
                        "http://example.com" WORKING_DIRECTORY "${WORK_DIR}"
                TIMEOUT ${RUN_TIMEOUT} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "^invalid-config: ")
  fail("the README's program given a refused origin ended with ${status}:\n${out}${err}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
