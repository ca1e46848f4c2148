# Registers one CTest test per GoogleTest suite of an executable, each running that suite in one
# process. Starting a sanitizer-built test process costs far more than most test cases, so a
# process per case would spend most of the run starting programs; a suite shares its fixtures'
# expectations anyway. A suite listed in TOVIK_ISOLATED_SUITES keeps one process per case; a
# suite listed in SPLIT_SUITES as "Suite:N" runs as N processes side by side (Suite_0 ...), each
# taking every N-th case through GoogleTest's sharding, so that a large suite never holds up the end
# of a run on few cores.
#
# The suites are listed at test time (like gtest_discover_tests' PRE_TEST mode): the first ctest
# run after the executable changed asks it for --gtest_list_tests and caches the answer.

set(_tovik_suite_discovery "${CMAKE_CURRENT_LIST_DIR}/discover_suites.cmake")

function(tovik_add_suite_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT;ISOLATED_SUITES;SPLIT_SUITES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "\\;" environment "${ARG_ENVIRONMENT}")
  string(REPLACE ";" "\\;" isolated "${ARG_ISOLATED_SUITES}")
  string(REPLACE ";" "\\;" split "${ARG_SPLIT_SUITES}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(TOVIK_SUITE_EXE [==[$<TARGET_FILE:${target}>]==])
set(TOVIK_SUITE_LIST [==[${listed}]==])
if(NOT EXISTS \"\${TOVIK_SUITE_LIST}\" OR \"\${TOVIK_SUITE_EXE}\" IS_NEWER_THAN \"\${TOVIK_SUITE_LIST}\"
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${TOVIK_SUITE_LIST}\")
  set(TOVIK_SUITE_CMAKE [==[${CMAKE_COMMAND}]==])
  set(TOVIK_SUITE_TARGET [==[${target}]==])
  set(TOVIK_SUITE_ENVIRONMENT [==[${environment}]==])
  set(TOVIK_SUITE_ISOLATED [==[${isolated}]==])
  set(TOVIK_SUITE_SPLIT [==[${split}]==])
  set(TOVIK_SUITE_TIMEOUT [==[${ARG_TIMEOUT}]==])
  include([==[${_tovik_suite_discovery}]==])
endif()
include(\"\${TOVIK_SUITE_LIST}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
