# The host tests run the built program as a child process; its path comes in as VX_HOST_PROGRAM.
vx_test_folder(host PkgConfig::SNDFILE)
file(GLOB VX_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src IN LISTS VX_HOST_TESTS)
  get_filename_component(name ${src} NAME_WE)
  target_compile_definitions(host_${name} PRIVATE VX_HOST_PROGRAM="$<TARGET_FILE:vexano-host>"
    VX_HOST_COMPONENT="${PROJECT_BINARY_DIR}/VexanoAudioUnit.component")
  add_dependencies(host_${name} vexano-host)
endforeach()
