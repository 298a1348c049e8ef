# Compiles a resource file into TARGET as a function FUNCTION returning its bytes
# (embed_resource.cmake), so hosts never locate it at run time.
set(VELMORA_EMBED_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake)
function(velmora_embed_resource target input function)
  get_filename_component(name ${input} NAME)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/generated/${function}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${source} -DFUNCTION=${function}
            -P ${VELMORA_EMBED_RESOURCE_SCRIPT}
    DEPENDS ${input} ${VELMORA_EMBED_RESOURCE_SCRIPT}
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
