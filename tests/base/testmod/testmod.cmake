# The module that the module loader's tests load: "Modules/testmod-w32.so"
# in the build's program folder, so that a test working there finds it
# under the framework's "Modules\<name>-w32.so" rule. It links nothing of
# the base library: it reaches it only through the lookup dllInit gets.
add_library(testmod MODULE ${CMAKE_CURRENT_LIST_DIR}/testmod.cpp)
target_include_directories(testmod PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(testmod PRIVATE ${QUELL_WARNINGS})
set_target_properties(testmod PROPERTIES
  PREFIX ""
  OUTPUT_NAME "testmod-w32"
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/Modules)
add_dependencies(base_tests testmod)
