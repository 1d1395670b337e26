# stb_image.h as the system ships it (libstb-dev 2.27), with the one fix its JPEG reader
# needs: a Huffman table (DHT) declaring more than 256 codes wrote past the decoder's tables,
# already while reading the header. Newer stb refuses such a table the same way. The build
# stops when the text to fix is not found, so a changed header is looked at, not trusted.
if(WIN32)
  set(QM_STB_IMAGE ${QM_DEPS}/win/hdr/stb/stb_image.h)
else()
  set(QM_STB_IMAGE /usr/include/stb/stb_image.h)
endif()
file(READ ${QM_STB_IMAGE} qm_stb_text)
set(qm_stb_from "            L -= 17;\n            if (tc == 0) {")
set(qm_stb_to "            L -= 17;\n            if (n > 256) return stbi__err(\"bad DHT header\",\"Corrupt JPEG\");\n            if (tc == 0) {")
string(FIND "${qm_stb_text}" "${qm_stb_from}" qm_stb_at)
if(qm_stb_at EQUAL -1)
  message(FATAL_ERROR "${QM_STB_IMAGE}: the Huffman table reading to fix was not found; check this stb_image version")
endif()
string(REPLACE "${qm_stb_from}" "${qm_stb_to}" qm_stb_text "${qm_stb_text}")
set(QM_STB_DIR ${CMAKE_BINARY_DIR}/generated/stb)
file(WRITE ${QM_STB_DIR}/stb_image_checked.h.new "${qm_stb_text}")
configure_file(${QM_STB_DIR}/stb_image_checked.h.new ${QM_STB_DIR}/stb_image_checked.h COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_STB_IMAGE})
