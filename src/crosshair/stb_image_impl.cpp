// The one translation unit that compiles stb_image: PNG and JPEG only, from memory only.
// The header is the system's with the fixes cmake/stb_image.cmake applies at configure time:
// hostile JPEG Huffman tables and codes are refused instead of reading or writing past the
// decoder's tables. The other formats' loaders (PNM's 16-bit path, PSD, GIF, HDR, TGA ...)
// are not compiled at all. This file is built with -fwrapv: the decoder's coefficient sums
// on hostile input wrap to meaningless pixels, never to undefined behaviour.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include "crosshair/image_decode.hpp"
#define STBI_MAX_DIMENSIONS qm::kMaxImageSide
#include <stb_image_checked.h>
