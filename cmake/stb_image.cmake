# stb_image.h as the system ships it (libstb-dev 2.27), with five fixes, each found by
# fuzzing, and a work limit on JPEG scans:
# - a JPEG Huffman table (DHT) declaring more than 256 codes wrote past the decoder's tables,
#   already while reading the header;
# - a JPEG code whose table offset fell outside the symbol list read before the list;
# - reading past the end of a JPEG's data shifted bits by more than a word;
# - a scan using a Huffman table never defined read uninitialised tables, and past their end;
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
# Reading bits past the end of a JPEG's data made the count of buffered bits negative, and the
# next refill shifted by more than the word's width.
qm_stb_fix("   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);\n\n   sgn"
           "   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);\n   if (j->code_bits < n) return 0;\n\n   sgn"
           "the JPEG value reader")
qm_stb_fix("   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);\n   k = stbi_lrot"
           "   if (j->code_bits < n) stbi__grow_buffer_unsafe(j);\n   if (j->code_bits < n) return 0;\n   k = stbi_lrot"
           "the JPEG bits reader")
qm_stb_fix("   if (j->code_bits < 1) stbi__grow_buffer_unsafe(j);\n   k = j->code_buffer;"
           "   if (j->code_bits < 1) stbi__grow_buffer_unsafe(j);\n   if (j->code_bits < 1) return 0;\n   k = j->code_buffer;"
           "the JPEG bit reader")
foreach(qm_indent "         " "            ")
  qm_stb_fix("${qm_indent}s = r & 15; // combined length\n${qm_indent}j->code_buffer <<= s;"
             "${qm_indent}s = r & 15; // combined length\n${qm_indent}if (s > j->code_bits) return stbi__err(\"bad huffman code\",\"Corrupt JPEG\");\n${qm_indent}j->code_buffer <<= s;"
             "the JPEG fast AC path")
endforeach()
# A scan may use a Huffman table the file never defined: the decoder state starts zeroed, and
# the search for a code's length stops at the longest length instead of reading on past it.
qm_stb_fix("   stbi__jpeg* j = (stbi__jpeg*) stbi__malloc(sizeof(stbi__jpeg));\n   if (!j) return stbi__errpuc(\"outofmem\", \"Out of memory\");\n"
           "   stbi__jpeg* j = (stbi__jpeg*) stbi__malloc(sizeof(stbi__jpeg));\n   if (!j) return stbi__errpuc(\"outofmem\", \"Out of memory\");\n   memset(j, 0, sizeof(stbi__jpeg));\n"
           "the JPEG decoder's allocation")
qm_stb_fix("   for (k=FAST_BITS+1 ; ; ++k)\n      if (temp < h->maxcode[k])"
           "   for (k=FAST_BITS+1 ; k < 17 ; ++k)\n      if (temp < h->maxcode[k])"
           "the Huffman code length search")
# An empty PNG data chunk before any other reads zero bytes into no buffer yet: a memcpy
# with a null pointer, undefined even for zero bytes. Reading nothing succeeds at once.
qm_stb_fix("static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n"
           "static int stbi__getn(stbi__context *s, stbi_uc *buffer, int n)\n{\n   if (n == 0) return 1;\n"
           "the byte reader")
# Every JPEG scan decodes its blocks again, so a file can repeat one scan thousands of times:
# each scan's blocks are charged to the decode's work limit (QM_STBI_SCAN, defined by the one
# file that compiles the decoder) before it is decoded.
qm_stb_fix("         if (!stbi__process_scan_header(j)) return 0;\n         if (!stbi__parse_entropy_coded_data(j)) return 0;"
           "         if (!stbi__process_scan_header(j)) return 0;
         {
            unsigned long long qm_blocks = 0;
            int qm_k;
            for (qm_k = 0; qm_k < j->scan_n; ++qm_k) {
               int qm_c = j->order[qm_k];
               if (j->scan_n == 1)
                  qm_blocks += (unsigned long long) ((j->img_comp[qm_c].x+7) >> 3) * (unsigned long long) ((j->img_comp[qm_c].y+7) >> 3);
               else
                  qm_blocks += (unsigned long long) j->img_mcu_x * j->img_mcu_y * j->img_comp[qm_c].h * j->img_comp[qm_c].v;
            }
            if (!QM_STBI_SCAN(qm_blocks)) return stbi__err(\"too much work\",\"Corrupt JPEG\");
         }
         if (!stbi__parse_entropy_coded_data(j)) return 0;"
           "the JPEG scan loop")
set(QM_STB_DIR ${CMAKE_BINARY_DIR}/generated/stb)
qm_write_fixed("${qm_stb_text}" ${QM_STB_DIR}/stb_image_checked.h ${QM_STB_IMAGE})
