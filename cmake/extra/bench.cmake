# The benchmarks build their fixtures with the tests' support headers.
if(TARGET quellmark_bench)
  target_include_directories(quellmark_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
