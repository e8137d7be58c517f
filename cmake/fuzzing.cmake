# SPDX-License-Identifier: Apache-2.0
# The sanitized build and the fuzzers, written once: the flags every target
# of such a build gets, and kit_fuzzer() for each fuzz target.

if(KIT_SANITIZE OR KIT_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KIT_FUZZ)
  # Coverage of every library guides the fuzzers, not only their entry files;
  # the sanitizer runtime answers the coverage hooks in the other binaries.
  # Set here for every target, so no library needs to ask for it.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kit_fuzzer(<name> SOURCES ... LIBS ...) builds one libFuzzer target.
function(kit_fuzzer name)
  if(NOT (KIT_FUZZ AND KIT_BUILD_TESTS))
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  kit_target(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # A short smoke run of every fuzzer is part of the test suite; new inputs
  # go to a scratch corpus in the build tree, the seeds stay untouched.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${scratch})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/${name})
  if(NOT EXISTS ${seeds})
    set(seeds "")
  endif()
  add_test(NAME ${name}_smoke
    COMMAND ${name} -max_total_time=${KIT_FUZZ_SMOKE_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${scratch} ${seeds})
  set_tests_properties(${name}_smoke PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
