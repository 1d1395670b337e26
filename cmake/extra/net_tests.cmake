# The loopback HTTP server the network tests start uses Winsock on Windows.
if(TARGET quellmark_tests AND WIN32)
  target_link_libraries(quellmark_tests PRIVATE ws2_32)
endif()
