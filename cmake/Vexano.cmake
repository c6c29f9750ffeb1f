# Helpers shared by the folder CMakeLists.

# vx_glob_sources(VAR dir...): every .cpp/.c below the given folders, re-globbed when files are added.
function(vx_glob_sources var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# Bundles export only their entry points; the engine code compiled into both stays private to each.
function(vx_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# vx_library(name STATIC|SHARED sources...): a folder's library; an INTERFACE stand-in while the folder
# holds no sources yet, so dependants configure either way.
function(vx_library name type)
  if(ARGN)
    add_library(${name} ${type} ${ARGN})
    set(${name}_KIND real PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
  endif()
endfunction()

# vx_link(target PUBLIC|PRIVATE|INTERFACE libs...) that also works on the INTERFACE stand-in.
function(vx_link target scope)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} ${scope} ${ARGN})
  endif()
endfunction()

# vx_bundle(target folder info_plist rpath [resource...]): the MODULE target becomes the shared object of
# a bundle folder: Contents/Info.plist, Contents/Linux/<target>.so exporting only its entry points, and
# Contents/Resources/ holding the given files. The bundle installs into lib/ at its place relative to the
# build folder, so the rpath (relative to the shared object, reaching the platform libraries) holds in
# both; the installed one carries no other path.
function(vx_bundle target folder info rpath)
  vx_hidden_visibility(${target})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${folder}/Contents/Linux
    BUILD_RPATH "${rpath}"
    INSTALL_RPATH "${rpath}")
  file(RELATIVE_PATH place ${PROJECT_BINARY_DIR} ${folder})
  install(TARGETS ${target} LIBRARY DESTINATION lib/${place}/Contents/Linux)
  # The built shared objects carry the build folder on their rpath; only the installed targets go in.
  install(DIRECTORY ${folder}/Contents/ DESTINATION lib/${place}/Contents USE_SOURCE_PERMISSIONS
    PATTERN Linux EXCLUDE)
  set(copy_resources)
  if(ARGN)
    set(copy_resources COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARGN} ${folder}/Contents/Resources)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/Contents/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${info} ${folder}/Contents/Info.plist
    ${copy_resources}
    VERBATIM)
endfunction()
