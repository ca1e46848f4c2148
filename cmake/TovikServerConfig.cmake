# The server configuration key and the packaged encrypted configuration.
#
# The key and IV are build settings (never logged). The asset is made at build time: protoc encodes
# the text fixture as a ServerConfig record, openssl encrypts it with AES-256-CTR.

set(TOVIK_CONFIG_KEY_HEX "5f0c2ab9e4d17386c1f7a09b3e2d4c6a8b7e1f20935d6c4a2e8b1f7093c5d4e6"
    CACHE STRING "AES-256 key of the server configuration, 64 hex digits")
set(TOVIK_CONFIG_IV_HEX "a3d9170c5e2b84f6c01d7e9a2b5f3c86"
    CACHE STRING "Initial counter block of the server configuration, 32 hex digits")
if(NOT TOVIK_CONFIG_KEY_HEX MATCHES "^[0-9a-f]+$" OR NOT TOVIK_CONFIG_IV_HEX MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "TOVIK_CONFIG_KEY_HEX and TOVIK_CONFIG_IV_HEX must be lower-case hex")
endif()
string(LENGTH "${TOVIK_CONFIG_KEY_HEX}" _key_length)
string(LENGTH "${TOVIK_CONFIG_IV_HEX}" _iv_length)
if(NOT _key_length EQUAL 64 OR NOT _iv_length EQUAL 32)
  message(FATAL_ERROR "the configuration key needs 64 hex digits and the IV 32")
endif()

configure_file("${CMAKE_SOURCE_DIR}/app/core/config/config_key.h.in"
               "${CMAKE_BINARY_DIR}/generated/app/core/config/config_key.h" @ONLY)

find_program(TOVIK_PROTOC protoc REQUIRED)
find_program(TOVIK_OPENSSL openssl REQUIRED)

function(tovik_packaged_server_config target)
  set(fixture "${CMAKE_SOURCE_DIR}/assets/config/server_config.${TOVIK_ENVIRONMENT}.txtpb")
  set(schema_dir "${CMAKE_SOURCE_DIR}")
  set(schema "shared/proto/messages/common_data.proto")
  set(plain "${CMAKE_BINARY_DIR}/generated/assets/server_config.plain")
  set(encrypted "${CMAKE_BINARY_DIR}/generated/assets/server_config.bin")
  add_custom_command(
    OUTPUT "${encrypted}"
    COMMAND sh -c "\"$0\" --proto_path=\"$1\" --encode=tovik.wire.ServerConfig \"$2\" < \"$3\" > \"$4\""
            "${TOVIK_PROTOC}" "${schema_dir}" "${schema}" "${fixture}" "${plain}"
    COMMAND "${TOVIK_OPENSSL}" enc -aes-256-ctr -K "${TOVIK_CONFIG_KEY_HEX}"
            -iv "${TOVIK_CONFIG_IV_HEX}" -in "${plain}" -out "${encrypted}"
    DEPENDS "${fixture}" "${schema_dir}/${schema}"
    COMMENT "Encrypting the packaged server configuration (${TOVIK_ENVIRONMENT})"
    VERBATIM)
  set_source_files_properties("${encrypted}" PROPERTIES QT_RESOURCE_ALIAS "assets/server_config.bin")
  qt_add_resources(${target} tovik_server_config PREFIX "/" BASE "${CMAKE_BINARY_DIR}/generated"
                   FILES "${encrypted}")
endfunction()
