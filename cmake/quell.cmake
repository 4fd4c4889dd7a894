# Build helpers shared by every module.

# Warnings for our own code; third-party headers come in as system includes.
set(QUELL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# __FILE__ is relative to the source tree, so log lines and leak reports name
# "base/mem.cpp" rather than a path of the build machine.
# A compiler cache may hand the compiler paths relative to the build folder,
# so that prefix is mapped away too.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
file(RELATIVE_PATH quell_src_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
if(quell_src_from_build)
  string(REGEX REPLACE "/$" "" quell_src_from_build "${quell_src_from_build}")
  add_compile_options(-fmacro-prefix-map=${quell_src_from_build}/=)
endif()

# Fuzz builds instrument every library for coverage, not only the fuzzer's
# own source, so libFuzzer sees into the readers it drives; what
# fuzz/coverage_ignorelist.txt names is left out. The compiler does not list
# that file among an object's dependencies, so the build passes a copy named
# by its hash (configure_file makes a change to the list run CMake again): a
# change to the list changes every compile command.
if(QUELL_FUZZ)
  set(quell_ignorelist ${CMAKE_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
  file(SHA1 ${quell_ignorelist} quell_ignorelist_hash)
  set(quell_ignorelist_copy ${CMAKE_BINARY_DIR}/coverage_ignorelist-${quell_ignorelist_hash}.txt)
  configure_file(${quell_ignorelist} ${quell_ignorelist_copy} COPYONLY)
  add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${quell_ignorelist_copy})
endif()

if(QUELL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer (clang) for the tests whose code runs on threads of ours.
# It replaces operator new itself, so a test's own replacement is left out
# of such a build (QUELL_TSAN is defined to the tests' sources).
option(QUELL_TSAN "build with ThreadSanitizer (clang only, not together with QUELL_SANITIZE)" OFF)
if(QUELL_TSAN)
  if(QUELL_SANITIZE)
    message(FATAL_ERROR "QUELL_TSAN and QUELL_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# quell_link_to_executables(<dir> <target>): links <target> into every
# executable defined in <dir> and the folders under it.
function(quell_link_to_executables dir target)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${t} PRIVATE ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quell_link_to_executables(${sub} ${target})
  endforeach()
endfunction()

# quell_module(<name> [DEPS <targets...>] [PUBLIC_DEPS <targets...>] [EXCLUDE <regex>])
# A static library from every .cpp of the module's folder (and its subfolders),
# with the project root on the include path so headers read <base/base.h>.
# Sources under a subfolder named "programs" are never part of the library
# (that is where a module keeps its executables); EXCLUDE drops more.
function(quell_module name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/programs/")
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUELL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# quell_tests(<module> [DEPS <targets...>])
# One GoogleTest executable per module from every .cpp in tests/<module>/,
# registered as "<module>.<Suite>.<Test>". Suites named Gl* (also after a
# parameterised prefix, "Prefix/Gl*") carry the label
# gl (they need the X display), Audio* the label audio, Slow* the label slow;
# every other suite is unit.
function(quell_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(exe ${module}_tests)
  add_executable(${exe} ${srcs})
  target_compile_options(${exe} PRIVATE ${QUELL_WARNINGS})
  # GCC 12 at -O1 with the sanitizers warns falsely inside <regex>.
  if(QUELL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${exe} PRIVATE -Wno-maybe-uninitialized)
  endif()
  # A failing test's backtrace needs line tables only; full debug information
  # adds about half again to each test source's compile.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${exe} PRIVATE -g1)
  endif()
  target_link_libraries(${exe} PRIVATE ${module} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    QUELL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUELL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(QUELL_TSAN)
    target_compile_definitions(${exe} PRIVATE QUELL_TSAN)
  endif()
  set(common TEST_PREFIX "${module}." DISCOVERY_MODE PRE_TEST
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 30)
  gtest_discover_tests(${exe} ${common} TEST_FILTER "Gl*:*/Gl*" PROPERTIES LABELS gl)
  gtest_discover_tests(${exe} ${common} TEST_FILTER "Audio*:*/Audio*" PROPERTIES LABELS audio)
  # A slow test runs for minutes (the whole show): a time limit of its own
  # above the command's, and a high cost so a parallel run starts it first
  # and the short tests fill the other cores meanwhile.
  gtest_discover_tests(${exe} ${common} TEST_FILTER "Slow*:*/Slow*" PROPERTIES LABELS slow TIMEOUT 1800 COST 10000)
  gtest_discover_tests(${exe} ${common} TEST_FILTER "-Gl*:*/Gl*:Audio*:*/Audio*:Slow*:*/Slow*" PROPERTIES LABELS unit)
endfunction()

# quell_bench_target(<target>): what every benchmark executable shares. It is
# not part of a plain build (the target "benchmarks" builds them all, and what
# runs one builds it first). A sanitizer build only compiles it, so that its
# sources keep building: there without optimisation or debug information,
# which costs well under half of an optimised compile.
function(quell_bench_target target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  add_dependencies(benchmarks ${target})
  if(QUELL_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
endfunction()

# quell_bench(<module> [DEPS <targets...>]): one Google Benchmark executable.
function(quell_bench module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${module}_bench ${srcs})
  quell_bench_target(${module}_bench)
  target_compile_options(${module}_bench PRIVATE ${QUELL_WARNINGS})
  target_link_libraries(${module}_bench PRIVATE ${module} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# quell_fuzzer(<name> <source> DEPS <targets...>): one libFuzzer target.
function(quell_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${source})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${QUELL_WARNINGS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUELL_FUZZERS fuzz_${name})
endfunction()

# quell_replayer(<name> <source> DEPS <targets...>): a fuzzer's source linked
# with the replay driver (target quell_replay_driver) instead of libFuzzer,
# for a memory checker to run its inputs through a build with no sanitizer.
# It is not part of a plain build; the target "replayers" builds them all.
function(quell_replayer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(replay_${name} ${source})
  set_target_properties(replay_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  add_dependencies(replayers replay_${name})
  target_compile_options(replay_${name} PRIVATE ${QUELL_WARNINGS})
  target_link_libraries(replay_${name} PRIVATE quell_replay_driver ${ARG_DEPS})
endfunction()
