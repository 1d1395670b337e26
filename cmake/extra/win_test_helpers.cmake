# A waiting program the Windows process tests copy under the game's name and start.
if(WIN32)
  add_executable(qm_test_sleeper ${CMAKE_SOURCE_DIR}/tests/helpers/sleeper.c)
  target_link_options(qm_test_sleeper PRIVATE -static)
  add_dependencies(quellmark_tests qm_test_sleeper)
endif()
