# stb_image.h as the system ships it (libstb-dev 2.27), with three fixes, each found by
# fuzzing and each refused the same way by newer stb:
# - a JPEG Huffman table (DHT) declaring more than 256 codes wrote past the decoder's tables,
#   already while reading the header;
# - a JPEG code whose table offset fell outside the symbol list read before the list;
# - a zero-byte read copied from a null buffer.
if(WIN32)
  set(QM_STB_IMAGE ${QM_DEPS}/win/hdr/stb/stb_image.h)
else()
  set(QM_STB_IMAGE /usr/include/stb/stb_image.h)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/fix_text.cmake)
file(READ ${QM_STB_IMAGE} qm_stb_text)
macro(qm_stb_fix from to what)
  qm_fix_text(qm_stb_text "${from}" "${to}" "${what}" ${QM_STB_IMAGE})
endmacro()
qm_stb_fix("            L -= 17;\n            if (tc == 0) {"
           "            L -= 17;\n            if (n > 256) return stbi__err(\"bad DHT header\",\"Corrupt JPEG\");\n            if (tc == 0) {"
           "the Huffman table reading")
qm_stb_fix("   c = ((j->code_buffer >> (32 - k)) & stbi__bmask[k]) + h->delta[k];\n"
           "   c = ((j->code_buffer >> (32 - k)) & stbi__bmask[k]) + h->delta[k];\n   if (c < 0 || c >= 256) return -1;\n"
           "the Huffman code lookup")
# An empty PNG data chunk before any other reads zero bytes into no buffer yet: a memcpy
# with a null pointer, undefined even for zero bytes. Reading nothing succeeds at once.
qm_stb_fix("static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n"
           "static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n   if (n == 0) return 1;\n"
           "the byte reader")
set(QM_STB_DIR ${CMAKE_BINARY_DIR}/generated/stb)
file(WRITE ${QM_STB_DIR}/stb_image_checked.h.new "${qm_stb_text}")
configure_file(${QM_STB_DIR}/stb_image_checked.h.new ${QM_STB_DIR}/stb_image_checked.h COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_STB_IMAGE})
