# A module of the program's own: a library kept out of every start and loaded at its first use
# from ../lib/velmora beside the programs (ProgramModule), in the build tree as in the package.
# Every program is built with its modules beside it.
function(velmora_add_module target output)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output} PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/velmora
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE Qt6::Core ${M_LIBS} velmora_warnings)
  install(TARGETS ${target} LIBRARY DESTINATION lib/velmora)
  add_dependencies(velmora_core ${target})
endfunction()
