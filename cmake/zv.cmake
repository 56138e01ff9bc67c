# Shared build rules: warnings, sanitizers, and one helper per kind of target.

add_library(zv_options INTERFACE)
target_compile_options(zv_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter -Wformat=2 -Wno-format-nonliteral)
target_include_directories(zv_options INTERFACE ${PROJECT_SOURCE_DIR})
# Debug records are kept compressed: a sanitized test build is some 150 programs of a hundred
# megabytes and more each, and its objects as much again.
target_compile_options(zv_options INTERFACE -gz)
target_link_options(zv_options INTERFACE -gz)

# float-cast-overflow is not part of "undefined": a float converted outside its integer's range
# (or NaN) traps too, so every such conversion goes through core/base/ftol.h.
if(ZV_SANITIZE)
  target_compile_options(zv_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # The sanitizers keep a record with pointers beside every check; in a position-independent
  # program each pointer is one more start-up relocation, a third of every test program on disk.
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow -no-pie)
endif()

# The sound streams and the movie player run threads of their own; their tests are also run under
# ThreadSanitizer (the tsan preset). It cannot be combined with AddressSanitizer.
if(ZV_TSAN)
  if(ZV_SANITIZE)
    message(FATAL_ERROR "ZV_TSAN and ZV_SANITIZE exclude each other")
  endif()
  target_compile_options(zv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zv_options INTERFACE -fsanitize=thread)
endif()

if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzz build needs clang")
  endif()
  # Every library is built with coverage so the fuzzers can see inside it.
  target_compile_options(zv_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  target_compile_definitions(zv_options INTERFACE ZV_FUZZING=1)
endif()

if(ZV_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# zv_library(NAME DEPS dep...): a static library of every .cpp directly in the calling folder.
function(zv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC zv_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZV_LIBRARIES ${name})
endfunction()

# zv_tests(NAME DEPS dep...): one GoogleTest program of every .cpp in the folder's tests/.
# Tests run with their own folder (tests/data, when present) reachable as ZV_TEST_DATA.
function(zv_tests name)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock zv_test_main)
  target_compile_definitions(${name} PRIVATE ZV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # Each test is labelled with its program, so a preset can run the tests of a few programs; a
  # parameterised test is named by its case name alone, not by a dump of its parameter bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

