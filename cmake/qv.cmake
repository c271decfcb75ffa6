# Shared build helpers. Every package is a static library with its tests beside
# its sources; directories register themselves by holding a CMakeLists.txt.

# Designated initialisers that leave fields at their defaults are idiomatic here.
# GCC 12 reports false overlaps in std::basic_string copies at -O2 (its bug
# 105329), so -Wrestrict is not fatal.
# -Wmissing-declarations: a function that is not part of a header belongs in an
# anonymous namespace.
set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Werror -Wmissing-declarations
  -Wno-error=maybe-uninitialized -Wno-missing-field-initializers -Wno-error=restrict)
# A unity build compiles a target's sources as a few units, each including
# several .cpp files: GCC then takes a type of one file's anonymous namespace,
# used in a class of that file, for one declared in a header.
if(QV_UNITY_BUILD)
  list(APPEND QV_WARNINGS -Wno-subobject-linkage)
endif()

if(QV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QV_SANITIZE STREQUAL "thread")
  # Asio issues std::atomic_thread_fence, which GCC warns that TSan does not model.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(NOT QV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QV_SANITIZE must be empty, address or thread")
endif()
# The plain build holds the warnings to -Werror. A sanitizer build (at -O1,
# instrumented) warns where the plain one does not, falsely as GCC documents
# for instrumented code: there they are shown, not fatal.
if(NOT QV_SANITIZE STREQUAL "")
  list(APPEND QV_WARNINGS -Wno-error)
endif()

# qv_asio_units(<file>...): units of the current directory that only
# instantiate Asio and Beast (their sockets, streams and handshakes). Each stays
# a unit of its own in the unity build: they are the longest units, and two of
# them in one would hold up the rest of a small machine's build. In the
# address-sanitizer build they build without the undefined-behaviour checks:
# in those templates the checks cost several times the unit's plain build time
# and look at library code, not ours. AddressSanitizer stays on for them.
function(qv_asio_units)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(QV_SANITIZE STREQUAL "address")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
  endif()
endfunction()

# Adds every immediate subdirectory of the current source directory that holds
# a CMakeLists.txt, in name order.
function(qv_add_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qv_library(<target> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
# The include root is the directory above the package, so headers are
# included as "<package>/<file>.hpp" (lib/) or "internal/<package>/..." (src/).
function(qv_library target)
  cmake_parse_arguments(A "" "INCLUDE_ROOT" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD})
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  if(NOT A_INCLUDE_ROOT)
    set(A_INCLUDE_ROOT ${QV_INCLUDE_ROOT})
  endif()
  target_include_directories(${target} PUBLIC ${A_INCLUDE_ROOT})
  target_link_libraries(${target} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
endfunction()

# qv_test(<target> SOURCES ... [DEPS ...] [LABELS ...]) builds a GoogleTest
# binary and registers its tests with CTest under the label "unit" and any
# others given. The label "tsan" also runs them under ThreadSanitizer in
# scripts/test (the qv_tsan_tests target builds every such binary).
function(qv_test target)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD})
  # Test code runs once and briefly: unoptimised it builds in half to two
  # thirds of the time. The libraries it tests keep the build's level.
  target_compile_options(${target} PRIVATE ${QV_WARNINGS} -O0)
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # gtest_discover_tests passes each list element of PROPERTIES as its own
  # argument, so list values (ENVIRONMENT, LABELS) are set by a script that
  # runs after the discovered tests are added.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
  set(labels unit ${A_LABELS})
  set(env "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QV_BINARY_DIR=${CMAKE_BINARY_DIR}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
                       "    LABELS \"${labels}\" ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  set_property(GLOBAL APPEND PROPERTY QV_UNIT_TARGETS ${target})
  if("tsan" IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY QV_TSAN_TARGETS ${target})
  endif()
endfunction()

# qv_package(<target> [PUBLIC deps...] [PRIVATE deps...] [TEST_DEPS deps...]
#            [TEST_LABELS labels...])
# One library from every .cpp of the current directory except *_test.cpp and
# *_fuzzer.cpp, and one test binary <target>_test from the *_test.cpp files.
# New files are picked up when the build re-runs (CONFIGURE_DEPENDS).
function(qv_package target)
  cmake_parse_arguments(A "" "" "PUBLIC;PRIVATE;TEST_DEPS;TEST_LABELS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs)
  set(tests)
  foreach(f ${all})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(NOT f MATCHES "_fuzzer\\.cpp$")
      list(APPEND srcs ${f})
    endif()
  endforeach()
  if(NOT srcs)
    # Headers only so far: an empty unit keeps it a normal library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  qv_library(${target} SOURCES ${srcs} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  if(tests)
    qv_test(${target}_test SOURCES ${tests} DEPS ${target} ${A_TEST_DEPS} LABELS ${A_TEST_LABELS})
  endif()
endfunction()

# qv_fuzzer(<target> SOURCE <file> DEPS ...): a libFuzzer-style entry point
# built with GCC and driven by fuzz_driver (replays files, then random input).
# Its test carries the label "fuzz" (give a test that replays a corpus the
# same label).
function(qv_fuzzer target)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE" "DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz_driver.cpp)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS} -include ${CMAKE_SOURCE_DIR}/cmake/fuzz_target.hpp)
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  add_test(NAME ${target} COMMAND ${target} --runs=20000)
  set_tests_properties(${target} PROPERTIES LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY QV_UNIT_TARGETS ${target})
endfunction()

# The targets of the sanitizer runs: qv_unit_tests builds every test binary
# and fuzzer, qv_tsan_tests those labelled "tsan". Call once, last.
function(qv_test_targets)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  get_property(unit GLOBAL PROPERTY QV_UNIT_TARGETS)
  get_property(tsan GLOBAL PROPERTY QV_TSAN_TARGETS)
  add_custom_target(qv_unit_tests DEPENDS ${unit})
  add_custom_target(qv_tsan_tests DEPENDS ${tsan})
endfunction()
