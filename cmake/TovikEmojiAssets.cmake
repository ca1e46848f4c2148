# The emoji panel's catalogue and keyword index, generated at build time from the Unicode data of
# the Debian packages unicode-data (emoji-test.txt) and unicode-cldr-core (English and Chinese
# annotations), and compiled into the target as :/assets/emoji/emoji1.txt and
# :/assets/emoji/emoji_keywords.json.

set(TOVIK_EMOJI_TEST_FILE "/usr/share/unicode/emoji/emoji-test.txt"
    CACHE FILEPATH "emoji-test.txt of the Unicode emoji data (Debian: unicode-data)")
set(TOVIK_CLDR_COMMON_DIR "/usr/share/unicode/cldr/common"
    CACHE PATH "The CLDR common folder holding annotations/ (Debian: unicode-cldr-core)")

function(_tovik_debian_version package out)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR version STREQUAL "")
    set(version "unknown version")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(tovik_packaged_emoji_assets target)
  foreach(source "${TOVIK_EMOJI_TEST_FILE}" "${TOVIK_CLDR_COMMON_DIR}/annotations/en.xml"
                 "${TOVIK_CLDR_COMMON_DIR}/annotations/zh.xml")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "${source} is missing: install unicode-data and unicode-cldr-core "
                          "(scripts/bootstrap)")
    endif()
  endforeach()
  _tovik_debian_version(unicode-data emoji_version)
  _tovik_debian_version(unicode-cldr-core cldr_version)
  set(note "Emoji sequences from emoji-test.txt of the Unicode emoji data (Debian unicode-data ${emoji_version}); keywords from the Unicode CLDR annotations (Debian unicode-cldr-core ${cldr_version}). Copyright Unicode, Inc. Distributed under the Unicode License, https://www.unicode.org/license.txt")

  set(out_dir "${CMAKE_BINARY_DIR}/generated/assets/emoji")
  set(catalogue "${out_dir}/emoji1.txt")
  set(keywords "${out_dir}/emoji_keywords.json")
  set(cldr_files)
  foreach(language en zh)
    foreach(folder annotations annotationsDerived)
      list(APPEND cldr_files "${TOVIK_CLDR_COMMON_DIR}/${folder}/${language}.xml")
    endforeach()
  endforeach()
  add_custom_command(
    OUTPUT "${catalogue}" "${keywords}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    # The generator is built like everything else (sanitizers included); leaks of a short-lived
    # build step are not worth failing the build over.
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:tovik-emoji-assets> "${TOVIK_EMOJI_TEST_FILE}"
            "${TOVIK_CLDR_COMMON_DIR}" "${note}" "${catalogue}" "${keywords}"
    DEPENDS tovik-emoji-assets "${TOVIK_EMOJI_TEST_FILE}" ${cldr_files}
    COMMENT "Generating the emoji catalogue and keyword index"
    VERBATIM)
  set_source_files_properties("${catalogue}" PROPERTIES QT_RESOURCE_ALIAS "assets/emoji/emoji1.txt")
  set_source_files_properties("${keywords}" PROPERTIES
                              QT_RESOURCE_ALIAS "assets/emoji/emoji_keywords.json")
  qt_add_resources(${target} tovik_emoji_assets PREFIX "/" BASE "${CMAKE_BINARY_DIR}/generated"
                   FILES "${catalogue}" "${keywords}")
endfunction()
