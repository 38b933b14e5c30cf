# Helpers shared by every folder's CMakeLists.

# qv_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A layer of the program: a shared library staged in SYS/DLL, with the repository root as include root
# so that headers are included as "platform/String.h", "foundation/Log.h" and so on.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QV_STAGE_DLL_DIR}"
    BUILD_RPATH "$ORIGIN;$ORIGIN/SYS/DLL"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/SYS/DLL")
endfunction()

# qv_test(<name> SOURCES ... DEPS ... [GUI])
# A GoogleTest binary registered with CTest. GUI tests need the X display that `make test` starts, so
# their test list is read when they run rather than at build time.
function(qv_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QV_STAGE_DLL_DIR}")
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QV_STAGE_DIR="${QV_STAGE_DIR}")
  if(ARG_GUI)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gui)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# qv_bench(<name> SOURCES ... DEPS ...)
function(qv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QV_STAGE_DLL_DIR}")
  set_property(GLOBAL APPEND PROPERTY QV_BENCHMARKS ${name})
endfunction()
