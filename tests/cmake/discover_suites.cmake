# Run by ctest (see TovikSuiteTests.cmake): lists an executable's test cases and writes one
# add_test per suite, or per case for isolated suites, into TOVIK_SUITE_LIST. CTest runs this
# without CMAKE_COMMAND, so the caller names cmake in TOVIK_SUITE_CMAKE.

cmake_policy(VERSION 3.25)

string(REPLACE "\\;" ";" _environment "${TOVIK_SUITE_ENVIRONMENT}")
string(REPLACE "\\;" ";" _isolated "${TOVIK_SUITE_ISOLATED}")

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
    if(NOT _isolated_suite)
      _tovik_add("${_suite}" "${_suite}.*")
    endif()
  elseif(NOT _suite STREQUAL "" AND _isolated_suite)
    _tovik_add("${_suite}.${_stripped}" "${_suite}.${_stripped}")
  endif()
endforeach()

file(WRITE "${TOVIK_SUITE_LIST}" "${_content}")
