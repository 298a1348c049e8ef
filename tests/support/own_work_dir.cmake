# Included by a check script given -DWORK_DIR=<where its scratch folders go>: WORK_DIR then names a
# fresh folder of this run's own inside it, so that runs of the suite side by side never clear or
# share each other's files. The script removes it when it passes.
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND mktemp -d "${WORK_DIR}/run.XXXXXX" OUTPUT_VARIABLE WORK_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ownWorkDirStatus)
if(NOT ownWorkDirStatus EQUAL 0 OR NOT IS_DIRECTORY "${WORK_DIR}")
  message(FATAL_ERROR "no scratch folder could be made under the given WORK_DIR")
endif()
