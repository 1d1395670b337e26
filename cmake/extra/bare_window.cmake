# qm_bare_window: the bare GLFW + ImGui window that tools/startup.py measures the program against.
if(NOT TARGET imgui OR QM_FUZZ)
  return()
endif()
add_executable(qm_bare_window ${CMAKE_SOURCE_DIR}/bench/bare_window/main.cpp)
target_link_libraries(qm_bare_window PRIVATE imgui)
if(WIN32)
  target_link_options(qm_bare_window PRIVATE -static -mwindows)
endif()
