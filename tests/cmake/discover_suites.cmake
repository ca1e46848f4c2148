# Run by ctest (see TovikSuiteTests.cmake): lists an executable's test cases and writes one
# add_test per suite, per case for isolated suites, or per shard for split suites, into
# TOVIK_SUITE_LIST. CTest runs this
# without CMAKE_COMMAND, so the caller names cmake in TOVIK_SUITE_CMAKE.

cmake_policy(VERSION 3.25)

string(REPLACE "\\;" ";" _environment "${TOVIK_SUITE_ENVIRONMENT}")
string(REPLACE "\\;" ";" _isolated "${TOVIK_SUITE_ISOLATED}")
string(REPLACE "\\;" ";" _split "${TOVIK_SUITE_SPLIT}")

execute_process(
  COMMAND "${TOVIK_SUITE_CMAKE}" -E env ${_environment} "${TOVIK_SUITE_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${TOVIK_SUITE_EXE} --gtest_list_tests failed (${_result}):\n${_errors}")
endif()

# Each suite line ends with a dot ("Suite." or "Prefix/Suite/0.  # TypeParam = int"); each case
# line is indented ("  Case" or "  Case/1  # GetParam() = ...").
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_content "")
set(_suite "")
string(JOIN ";" _environment_property ${_environment})

macro(_tovik_add name filter)
  string(APPEND _content
    "add_test([==[${name}]==] [==[${TOVIK_SUITE_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${TOVIK_SUITE_TARGET}]==]"
    " TIMEOUT ${TOVIK_SUITE_TIMEOUT} ENVIRONMENT \"${_environment_property}\")\n")
endmacro()

# A split suite: N processes, each running every N-th case of the suite.
macro(_tovik_add_shards suite shards)
  math(EXPR _last "${shards} - 1")
  foreach(_shard RANGE ${_last})
    set(_name "${suite}_${_shard}")
    string(APPEND _content
      "add_test([==[${_name}]==] [==[${TOVIK_SUITE_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES LABELS [==[${TOVIK_SUITE_TARGET}]==]"
      " TIMEOUT ${TOVIK_SUITE_TIMEOUT} ENVIRONMENT"
      " \"${_environment_property};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_shard}\")\n")
  endforeach()
endmacro()

# "Suite:N" entries: the suite's name and its count of processes.
foreach(_entry IN LISTS _split)
  if(NOT _entry MATCHES "^([^:]+):([0-9]+)$" OR CMAKE_MATCH_2 LESS 2)
    message(FATAL_ERROR "a split suite is named as Suite:N with N of 2 or more, not '${_entry}'")
  endif()
  set(_split_count_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  string(STRIP "${_line}" _stripped)
  if(_stripped STREQUAL "")
    continue()
  endif()
  if(NOT _line MATCHES "^ ")
    # Anything else the program prints on its own lines is not a suite.
    set(_suite "")
    if(NOT _stripped MATCHES "\\.$")
      continue()
    endif()
    string(REGEX REPLACE "\\.$" "" _suite "${_stripped}")
    # "Prefix/Suite" and "Suite/0" are isolated by the plain suite name.
    string(REPLACE "/" ";" _suite_parts "${_suite}")
    set(_isolated_suite FALSE)
    foreach(_part IN LISTS _suite_parts)
      if(_part IN_LIST _isolated)
        set(_isolated_suite TRUE)
      endif()
    endforeach()
    if(DEFINED _split_count_${_suite})
      _tovik_add_shards("${_suite}" ${_split_count_${_suite}})
    elseif(NOT _isolated_suite)
      _tovik_add("${_suite}" "${_suite}.*")
    endif()
  elseif(NOT _suite STREQUAL "" AND _isolated_suite)
    _tovik_add("${_suite}.${_stripped}" "${_suite}.${_stripped}")
  endif()
endforeach()

file(WRITE "${TOVIK_SUITE_LIST}" "${_content}")
