# tarlo_embed(<target> <namespace> <function> <files>...)
# Compiles the files into <target>; see embed_files.cmake for the accessor.
function(tarlo_embed target namespace function)
  set(files ${ARGN})
  string(REPLACE ";" "," joined "${files}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DNAMESPACE=${namespace} -DFUNCTION=${function}
            -DFILES=${joined} -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding ${function}"
    VERBATIM)
  # The target may live in another folder, where this folder's rules are not
  # seen; a target of our own carries the rule and orders the build.
  add_custom_target(${function}_embedded DEPENDS ${out})
  add_dependencies(${target} ${function}_embedded)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} TARGET_DIRECTORY ${target}
    PROPERTIES GENERATED TRUE SKIP_PRECOMPILE_HEADERS ON)
endfunction()
