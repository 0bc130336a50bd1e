# Small helpers shared by the folders' CMakeLists.

# velmorin_library(<name> SOURCES ... DEPS ...): a static library velmorin_<name>
# whose headers are included as "<folder>/<file>.h" from src/.
function(velmorin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(velmorin_${name} STATIC ${ARG_SOURCES})
  target_include_directories(velmorin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmorin_${name} PUBLIC ${ARG_DEPS})
endfunction()

# velmorin_test(<name> SOURCES ... DEPS ... [LABELS ...] [LOCK <resource>]): a GoogleTest program
# registered with CTest. Tests that share a LOCK never run at the same time, in one run or in two.
function(velmorin_test name)
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
    # The same resource of another test run on this machine waits too.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/test_support/machine_lock.cpp)
    target_compile_definitions(${name} PRIVATE VELMORIN_MACHINE_LOCK="${ARG_LOCK}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    # No test run downloads the block lists unless it serves them itself. Each
    # variable is a property of its own: a list here would split into names.
    PROPERTIES LABELS "${labels}"
      ENVIRONMENT "VELMORIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      ENVIRONMENT_MODIFICATION "VELMORIN_LIST_SOURCE=set:off" ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# velmorin_fuzz(<name> SOURCES ... DEPS ... [SEEDS <corpus folder>]): a libFuzzer target when fuzzing is on;
# otherwise a program that replays the files given on its command line, so the targets always build.
function(velmorin_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  if(VELMORIN_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    # Without libFuzzer the seed inputs replay as a test, so the sanitizer
    # build runs the reader over them too.
    if(ARG_SEEDS)
      file(GLOB seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${ARG_SEEDS}/*)
      add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name} ${seeds})
      set_tests_properties(fuzz_${name}_seeds PROPERTIES LABELS unit)
    endif()
  endif()
endfunction()

# velmorin_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program.
function(velmorin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
