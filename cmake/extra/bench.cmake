# The benchmarks build their fixtures with the tests' support headers and temporary folders.
if(TARGET quellmark_bench)
  target_include_directories(quellmark_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_sources(quellmark_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
endif()
