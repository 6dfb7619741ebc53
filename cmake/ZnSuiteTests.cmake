# Run as a script after a test program is built: lists its cases and writes
# one CTest test per suite (`--gtest_filter=SUITE.*`), so a suite's cases
# share the start of one sanitized process rather than one each.
#   NAME     the program's target     PROGRAM  its file
#   EMULATOR what runs it (a list)    LABEL    the tests' label
#   WORKDIR  where its tests run      TIMEOUT  seconds the listing may take
#   OUT      the CTest file to write
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKDIR}
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${PROGRAM} failed (${result}):\n${listing}\n${errors}")
endif()

# A suite is a line that does not start with a space and ends with its dot
# (a typed suite's line goes on with "  # TypeParam = ..."), its cases the
# indented lines below it. A suite with no case left to run (the suite or
# each of its cases DISABLED_) runs none and passes: it is shown disabled,
# as its cases would be.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
set(running "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ ]+)")
    set(case "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT case MATCHES "^DISABLED_")
      list(APPEND running "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(command "")
foreach(word IN LISTS EMULATOR)
  string(APPEND command "[==[${word}]==] ")
endforeach()
string(APPEND command "[==[${PROGRAM}]==]")
set(text "")
foreach(suite IN LISTS suites)
  string(APPEND text
    "add_test([==[${suite}]==] ${command} [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES LABELS ${LABEL} COST 0 WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  if(NOT suite IN_LIST running)
    string(APPEND text "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
string(APPEND text "set(${NAME}_TESTS [==[${suites}]==])\n")
file(WRITE ${OUT} "${text}")
