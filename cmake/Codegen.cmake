# Runs tools/codegen as part of the build.

set(KV_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# kv_generate(<variable> KIND <kind> FROM <path> SCHEMAS <file>...)
#
# Generates C++ below KV_GENERATED_DIR from the schemas at <path>, and sets <variable> to what a target must list among
# its sources. The generator runs again when it or a schema changes, and rewrites only the files that differ.
function(kv_generate variable)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "KIND;FROM" "SCHEMAS")
    set(tools ${PROJECT_SOURCE_DIR}/tools)
    set(command ${Python3_EXECUTABLE} -B -m codegen ${arg_KIND} ${arg_FROM} ${KV_GENERATED_DIR})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${arg_KIND}.stamp)
    file(GLOB_RECURSE generator CONFIGURE_DEPENDS ${tools}/codegen/*.py)

    # The generator decides the files' names, so a change to it may change this list.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${generator})
    execute_process(COMMAND ${command} --list WORKING_DIRECTORY ${tools}
                    OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" files "${files}")

    add_custom_command(OUTPUT ${stamp} BYPRODUCTS ${files}
                       COMMAND ${command}
                       COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                       DEPENDS ${arg_SCHEMAS} ${generator}
                       WORKING_DIRECTORY ${tools}
                       COMMENT "Generating C++ from the ${arg_KIND} schemas"
                       VERBATIM)
    set(${variable} ${stamp} ${files} PARENT_SCOPE)
endfunction()
