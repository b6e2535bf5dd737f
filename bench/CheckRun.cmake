# Runs a benchmark as a test of its own output: the exit code must be one of
# EXIT_CODES, the standard output must match MATCH (when given) and must not
# match NOMATCH (when given), and the number FIGURE captures from it must be
# at least FIGURE_MIN (when given); a sanitizer report on standard error
# fails the run.
#
#   cmake -DBENCH=<program> [-DARGS="<arguments>"] [-DEXIT_CODES="0 1"]
#         [-DMATCH=<regex>] [-DNOMATCH=<regex>]
#         [-DFIGURE=<regex with one group> -DFIGURE_MIN=<n>] -P CheckRun.cmake
cmake_policy(SET CMP0057 NEW)
separate_arguments(_args UNIX_COMMAND "${ARGS}")
separate_arguments(_codes UNIX_COMMAND "${EXIT_CODES}")
execute_process(COMMAND ${BENCH} ${_args} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("${_out}${_err}")
if(NOT _rc IN_LIST _codes)
  message(FATAL_ERROR "${BENCH} ended with ${_rc}, expected one of: ${EXIT_CODES}")
endif()
if(_err MATCHES "Sanitizer|runtime error:")
  message(FATAL_ERROR "${BENCH}: a sanitizer report")
endif()
if(DEFINED MATCH AND NOT _out MATCHES "${MATCH}")
  message(FATAL_ERROR "${BENCH}: the output does not match \"${MATCH}\"")
endif()
if(DEFINED NOMATCH AND _out MATCHES "${NOMATCH}")
  message(FATAL_ERROR "${BENCH}: the output matches \"${NOMATCH}\"")
endif()
if(DEFINED FIGURE)
  if(NOT _out MATCHES "${FIGURE}")
    message(FATAL_ERROR "${BENCH}: no figure matches \"${FIGURE}\"")
  endif()
  set(_figure "${CMAKE_MATCH_1}")
  # Its whole part: cmake's comparisons know integers only.
  string(REGEX REPLACE "\\..*$" "" _whole "${_figure}")
  if(_whole LESS FIGURE_MIN)
    message(FATAL_ERROR "${BENCH}: the figure ${_figure} is below ${FIGURE_MIN}")
  endif()
endif()
