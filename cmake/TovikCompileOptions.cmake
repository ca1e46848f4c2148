# Compile and link options shared by every target of our own.

if(TOVIK_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${TOVIK_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    add_compile_options("-fsanitize=${_s}")
    add_link_options("-fsanitize=${_s}")
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if("address" IN_LIST _sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Every instrumented global (each string literal among them) carries a descriptor of
    # pointers: three quarters of the sanitized library's million relocations, paid by every
    # test process at start and again by the leak scan at exit. Overflows of globals are the
    # rarest kind here; heap, stack and use-after-free checks stay.
    add_compile_options(--param=asan-globals=0)
  endif()
  if("undefined" IN_LIST _sanitizers)
    # A null dereference faults on its own and the address sanitizer reports it with its stack;
    # x86-64 has no alignment traps. These two checks guard nearly every dereference: their
    # static data was two thirds of the sanitized libraries' relocations, paid at every start of
    # a test process, and a third of the generated code.
    add_compile_options(-fno-sanitize=null,alignment)
  endif()
endif()

# Linking the sanitizer-built library and test programs dominates incremental builds with the
# system linker; mold (or lld) does it in a fraction of the time.
find_program(TOVIK_MOLD mold)
find_program(TOVIK_LLD ld.lld)
if(TOVIK_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(TOVIK_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# How much debug information Debug and RelWithDebInfo builds carry: "full" (-g), "lines" (-g1:
# enough for sanitizer reports, crash reports and backtraces with file and line, a fraction of
# the size, compile and link time).
set(TOVIK_DEBUG_INFO "full" CACHE STRING "Debug information in Debug and RelWithDebInfo builds: full or lines")
set_property(CACHE TOVIK_DEBUG_INFO PROPERTY STRINGS full lines)
if(TOVIK_DEBUG_INFO STREQUAL "lines")
  foreach(_flags CMAKE_CXX_FLAGS_DEBUG CMAKE_C_FLAGS_DEBUG CMAKE_CXX_FLAGS_RELWITHDEBINFO
                 CMAKE_C_FLAGS_RELWITHDEBINFO)
    string(REGEX REPLACE "(^| )-g( |$)" " " ${_flags} "${${_flags}}")
    string(APPEND ${_flags} " -g1")
  endforeach()
elseif(NOT TOVIK_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TOVIK_DEBUG_INFO must be full or lines, not '${TOVIK_DEBUG_INFO}'")
endif()

# Code generated from schemas by protoc is not ours: the sanitizers would only check libprotobuf's
# generated accessors, at the cost of the longest compiles of the whole build.
function(tovik_generated_code_defaults target)
  if(TOVIK_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

function(tovik_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity file every source is an included file, and GCC takes a file-local type used
    # by a coroutine frame or a member there for a header's mistake.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TOVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()
