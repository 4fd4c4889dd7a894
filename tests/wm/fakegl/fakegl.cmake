# The stand-in OpenGL library of the loader tests. It is built as
# bin/fakegl/Modules/OpenGL32.dll-w32.so, the module loader's first path for
# "OpenGL32.dll" when the working folder is bin/fakegl, so a test that
# changes into that folder loads it in place of the system's library.
if(NOT TARGET quell_fakegl)
  add_library(quell_fakegl SHARED ${CMAKE_CURRENT_LIST_DIR}/fakegl.cpp)
  target_compile_options(quell_fakegl PRIVATE ${QUELL_WARNINGS})
  set_target_properties(quell_fakegl PROPERTIES
    PREFIX "" OUTPUT_NAME "OpenGL32.dll-w32" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fakegl/Modules)
endif()
foreach(tests IN ITEMS wm_tests app_tests)
  if(TARGET ${tests})
    add_dependencies(${tests} quell_fakegl)
  endif()
endforeach()
