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
