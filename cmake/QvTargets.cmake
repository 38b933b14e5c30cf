# Helpers shared by every folder's CMakeLists.

# Precompiled headers: the standard library's headers are most of what a file of this project
# compiles, so every layer parses them once (and the tests GoogleTest with them, once for all test
# programs). Only headers whose macros cannot change a file's meaning are precompiled; each file still
# includes what it uses.
option(QV_PRECOMPILE_HEADERS "Precompile the standard library and GoogleTest headers" ON)
set(QV_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <iterator> <map> <memory> <mutex> <optional> <set> <sstream>
  <stdexcept> <string> <string_view> <thread> <unordered_map> <utility> <vector>)

# qv_precompile(<target> [TESTS])
# The target's precompiled headers. The test programs share one set, made by the first of them (they
# are all compiled with the same options).
function(qv_precompile name)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT QV_PRECOMPILE_HEADERS)
    return()
  endif()
  if(NOT ARG_TESTS)
    target_precompile_headers(${name} PRIVATE ${QV_PCH_HEADERS})
    return()
  endif()
  get_property(owner GLOBAL PROPERTY QV_TEST_PCH_OWNER)
  if(owner)
    target_precompile_headers(${name} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY QV_TEST_PCH_OWNER ${name})
    target_precompile_headers(${name} PRIVATE ${QV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# qv_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A layer of the program: a shared library staged in SYS/DLL, with the repository root as include root
# so that headers are included as "platform/String.h", "foundation/Log.h" and so on.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qv_precompile(${name})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QV_STAGE_DLL_DIR}"
    BUILD_RPATH "$ORIGIN;$ORIGIN/SYS/DLL"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/SYS/DLL")
endfunction()

# qv_test(<name> SOURCES ... DEPS ... [GUI] [ENVIRONMENT VAR=value])
# A GoogleTest binary registered with CTest. GUI tests need the X display that `make test` starts, so
# their test list is read when they run rather than at build time. ENVIRONMENT sets one variable for
# every test of the binary.
function(qv_test name)
  cmake_parse_arguments(ARG "GUI" "ENVIRONMENT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LeakCheckAtEnd.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QV_STAGE_DLL_DIR}")
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QV_STAGE_DIR="${QV_STAGE_DIR}")
  # Test files are mostly expanded assertion macros: under the sanitizers they compile more than twice
  # as fast unoptimised, which is most of the build, while the code under test keeps its -O1.
  if(QV_SANITIZE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  endif()
  qv_precompile(${name} TESTS)
  if(ARG_GUI)
    # GUI tests share the one X display: they look at its pixels and drive its pointer, so they run
    # one at a time.
    set(environment "")
    if(ARG_ENVIRONMENT)
      set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gui
                         RESOURCE_LOCK x_display ${environment})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# qv_bench(<name> SOURCES ... DEPS ... [OWN_MAIN] [GUI] [ENVIRONMENT VAR=value])
# A Google Benchmark binary in build/<config>/bench. Its main is bench::RunBenchmarks (an OWN_MAIN
# binary calls it itself), which ends with status 1 when a benchmark reports an error. When the tests
# are built too, CTest runs it once in quick mode (bench/support/BenchMain.h): one iteration, nothing
# timed, so that a benchmark that no longer measures what it names fails the test run. GUI benchmarks
# open windows on the X display and hold its lock as the GUI tests do. ENVIRONMENT sets one variable
# for that run.
function(qv_bench name)
  cmake_parse_arguments(ARG "OWN_MAIN;GUI" "ENVIRONMENT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_bench_support)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE qv_bench_main)
  endif()
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QV_STAGE_DLL_DIR}")
  set_property(GLOBAL APPEND PROPERTY QV_BENCHMARKS ${name})
  if(QV_BUILD_TESTS)
    add_test(NAME bench.${name} COMMAND ${name})
    set_tests_properties(bench.${name} PROPERTIES ENVIRONMENT "QV_BENCH_QUICK=1;${ARG_ENVIRONMENT}" LABELS bench
                                                  TIMEOUT 900)
    if(ARG_GUI)
      set_tests_properties(bench.${name} PROPERTIES RESOURCE_LOCK x_display)
    endif()
  endif()
endfunction()

# qv_resources(<target> <id> <type> <file> [<id> <type> <file> ...])
# Builds files of the source tree into <target> as its resource table: each is found at run time with
# FindResource(module, MAKEINTRESOURCE(id) or name, type) (platform/Resource.h). The bytes are placed
# by the assembler (.incbin), so large files cost no compile time.
function(qv_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "qv_resources(${target}): give the resources as id, type, file triples")
  endif()
  string(MAKE_C_IDENTIFIER "${target}" tag)
  set(asm "")
  set(decls "")
  set(entries "")
  set(files "")
  set(i 0)
  while(args)
    list(POP_FRONT args id type file)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "qv_resources(${target}): no file ${path}")
    endif()
    if(path MATCHES "[\"\\]")
      message(FATAL_ERROR "qv_resources(${target}): quotes or backslashes in ${path}")
    endif()
    list(APPEND files "${path}")
    set(sym "qv_resource_${tag}_${i}")
    string(APPEND asm "    \".global ${sym}\\n.hidden ${sym}\\n.balign 16\\n${sym}:\\n.incbin \\\"${path}\\\"\\n\"\n")
    string(APPEND asm "    \".global ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
    string(APPEND decls "extern \"C\" const uint8_t ${sym}[];\nextern \"C\" const uint8_t ${sym}_end[];\n")
    if(id MATCHES "^[0-9]+$")
      set(key "${id}, nullptr")
    else()
      set(key "0, u\"${id}\"")
    endif()
    string(APPEND entries "    {${key}, u\"${type}\", ${sym}, static_cast<size_t>(${sym}_end - ${sym})},\n")
    math(EXPR i "${i} + 1")
  endwhile()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${tag}_resources.cpp")
  file(GENERATE OUTPUT "${out}" CONTENT "// The resource table of ${target}, made by qv_resources(); do not edit.
#include <cstdint>
#include <iterator>

#include \"platform/Resource.h\"

__asm__(\".pushsection .rodata.qv_resources,\\\"a\\\",@progbits\\n\"
${asm}    \".popsection\\n\");

${decls}
namespace {
const platform::ResourceEntry kResources[] = {
${entries}};
// Entered when the module is loaded, taken out when it is unloaded (a plug-in module may be).
struct Registration {
    Registration() { platform::RegisterResources(kResources, std::size(kResources)); }
    ~Registration() { platform::UnregisterResources(kResources, std::size(kResources)); }
} kRegistration;
}  // namespace
")
  target_sources(${target} PRIVATE "${out}")
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()
