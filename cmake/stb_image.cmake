# stb_image.h as the system ships it (libstb-dev 2.27), with two fixes. Its JPEG reader took a
# Huffman table (DHT) declaring more than 256 codes and wrote past the decoder's tables,
# already while reading the header; newer stb refuses such a table the same way. And a
# zero-byte read copied from a null buffer. The build stops when a text to fix is not found,
# so a changed header is looked at, not trusted.
if(WIN32)
  set(QM_STB_IMAGE ${QM_DEPS}/win/hdr/stb/stb_image.h)
else()
  set(QM_STB_IMAGE /usr/include/stb/stb_image.h)
endif()
file(READ ${QM_STB_IMAGE} qm_stb_text)
# qm_stb_fix(FROM TO WHAT): replaces the text FROM with TO, or stops naming WHAT.
macro(qm_stb_fix from to what)
  string(FIND "${qm_stb_text}" "${from}" qm_stb_at)
  if(qm_stb_at EQUAL -1)
    message(FATAL_ERROR "${QM_STB_IMAGE}: ${what} to fix was not found; check this stb_image version")
  endif()
  string(REPLACE "${from}" "${to}" qm_stb_text "${qm_stb_text}")
endmacro()
qm_stb_fix("            L -= 17;\n            if (tc == 0) {"
           "            L -= 17;\n            if (n > 256) return stbi__err(\"bad DHT header\",\"Corrupt JPEG\");\n            if (tc == 0) {"
           "the Huffman table reading")
# An empty PNG data chunk before any other reads zero bytes into no buffer yet: a memcpy
# with a null pointer, undefined even for zero bytes. Reading nothing succeeds at once.
qm_stb_fix("static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n"
           "static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n   if (n == 0) return 1;\n"
           "the byte reader")
set(QM_STB_DIR ${CMAKE_BINARY_DIR}/generated/stb)
file(WRITE ${QM_STB_DIR}/stb_image_checked.h.new "${qm_stb_text}")
configure_file(${QM_STB_DIR}/stb_image_checked.h.new ${QM_STB_DIR}/stb_image_checked.h COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_STB_IMAGE})
