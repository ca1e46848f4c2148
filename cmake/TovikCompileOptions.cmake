# Compile options shared by every target of our own.

if(TOVIK_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${TOVIK_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    add_compile_options("-fsanitize=${_s}")
    add_link_options("-fsanitize=${_s}")
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

function(tovik_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(TOVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()
