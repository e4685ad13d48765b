# velmora_icon_picture(SIZE OUT_VAR): the program icon drawn from its SVG as a SIZE x SIZE PNG
# in this folder's build tree, made when the program is built. OUT_VAR receives its path.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
function(velmora_icon_picture size out_var)
  set(svg ${PROJECT_SOURCE_DIR}/src/gui/icons/velmora.svg)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/velmora-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
    DEPENDS ${svg}
    VERBATIM)
  set(${out_var} ${png} PARENT_SCOPE)
endfunction()
