# A scripted stand-in for NVIDIA's nvapi64.dll, loaded by the Windows tests under Wine
# through the real loader. Built beside the test binary; the tests copy it into the Wine
# prefix's system folder while they need it.
if(NOT WIN32 OR QM_FUZZ)
  return()
endif()

add_library(fake_nvapi64 SHARED ${CMAKE_SOURCE_DIR}/tests/fakes/fake_nvapi.cpp ${CMAKE_SOURCE_DIR}/tests/fakes/fake_nvapi64_dll.cc)
set_target_properties(fake_nvapi64 PROPERTIES PREFIX "" OUTPUT_NAME nvapi64 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(fake_nvapi64 PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(fake_nvapi64 PRIVATE qm_headers)
# No runtime DLLs beside it: the copy in the system folder must load on its own.
target_link_options(fake_nvapi64 PRIVATE -static)
add_dependencies(quellmark_tests fake_nvapi64)
