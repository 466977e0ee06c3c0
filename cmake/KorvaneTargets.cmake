# Shared compile settings for our own targets: high warnings, warnings are errors in our code.
add_library(korvane_options INTERFACE)
target_compile_features(korvane_options INTERFACE cxx_std_20)
target_include_directories(korvane_options INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_options(korvane_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Werror=return-type -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports false overlaps and bounds inside libstdc++'s string code at -O3.
  target_compile_options(korvane_options INTERFACE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds)
endif()
if(KORVANE_WERROR)
  target_compile_options(korvane_options INTERFACE -Werror)
endif()
if(KORVANE_SANITIZE)
  target_compile_options(korvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(korvane_options INTERFACE -fsanitize=address,undefined)
endif()

# korvane_library(NAME SOURCES... [DEPS targets...])
function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC korvane_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# korvane_test(NAME LABEL label SOURCES... [DEPS targets...] [USES_GL] [SERIAL] [LOCK name] [TIMEOUT s])
# One executable per suite; every GoogleTest case becomes its own CTest test carrying the module label.
# USES_GL: the suite draws through the GL driver, whose one-time allocations the leak checker cannot
# attribute (the driver has no frame pointers), so leak checking is off for it under the sanitizers.
# LOCK: a resource name; tests holding the same one never run at the same time (real-time scenarios of
# many processes that would starve each other).
# SERIAL: each test runs with nothing else beside it: scenarios that judge real-time frame rates and
# movement corrections, which a machine busy with the rest of the suite would distort.
function(korvane_test name)
  cmake_parse_arguments(ARG "USES_GL;SERIAL" "LABEL;TIMEOUT;LOCK" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvane_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Relative, so the compile command is the same in every checkout (see tests/support/BuildFolder.h).
  file(RELATIVE_PATH to_build "${CMAKE_CURRENT_BINARY_DIR}" "${CMAKE_BINARY_DIR}")
  target_compile_definitions(${name} PRIVATE KORVANE_BUILD_FOLDER_FROM_TEST="${to_build}")
  set(environment "")
  if(ARG_USES_GL)
    set(environment ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK "${ARG_LOCK}")
  endif()
  if(ARG_SERIAL)
    list(APPEND lock RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ${environment} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# korvane_benchmark(NAME SOURCES... [DEPS targets...]) — run by scripts/bench.
function(korvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvane_options korvane_bench_report ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  set_property(GLOBAL APPEND PROPERTY KORVANE_BENCHMARKS ${name})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, the named ones first, the rest alphabetically.
function(korvane_add_subfolders)
  file(GLOB sub_dirs LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT sub_dirs)
  set(added "")
  foreach(dir ${ARGN} ${sub_dirs})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      list(FIND added "${dir}" already)
      if(already EQUAL -1)
        add_subdirectory(${dir})
        list(APPEND added "${dir}")
      endif()
    endif()
  endforeach()
endfunction()
