# Use ccache when present. Precompiled headers need the sloppiness flags, or every
# compile misses the cache. Paths are hashed relative to the source tree and the working folder
# not at all, so two checkouts on one machine (a worktree, CI's fresh clone) share one cache; the
# prefix map keeps the debug information pointing at the checkout that compiled it.
find_program(TOVIK_CCACHE ccache)
if(TOVIK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_launcher "${CMAKE_COMMAND}" -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=1" "${TOVIK_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  add_compile_options("-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.")
  message(STATUS "ccache: ${TOVIK_CCACHE}")
endif()
