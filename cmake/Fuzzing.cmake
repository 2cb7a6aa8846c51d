# LK_FUZZ=ON builds every fuzz/*.cpp as a libFuzzer target (clang only). The whole
# project is instrumented so that coverage reaches into the libraries under test.
option(LK_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(LK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LK_FUZZ needs clang: configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  set(LK_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${LK_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
