# quellmark_shots: opens the real window and saves one screenshot per tab (smoke test).
if(NOT TARGET quellmark_tests)
  return()
endif()
set(QM_SHOTS_MAIN ${CMAKE_SOURCE_DIR}/tests/ui/shots_main.cpp)
get_target_property(qm_test_sources quellmark_tests SOURCES)
list(REMOVE_ITEM qm_test_sources ${QM_SHOTS_MAIN})
set_target_properties(quellmark_tests PROPERTIES SOURCES "${qm_test_sources}")

add_executable(quellmark_shots ${QM_SHOTS_MAIN})
target_link_libraries(quellmark_shots PRIVATE qm_entry)
if(WIN32)
  target_link_options(quellmark_shots PRIVATE -static)
endif()
# A build of the window's tests alone (QM_PREBUILT_MODEL) runs no window.
if(NOT QM_PREBUILT_MODEL)
  add_dependencies(quellmark_tests quellmark_shots)
endif()
