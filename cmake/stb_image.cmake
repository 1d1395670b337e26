# stb_image.h as the system ships it (libstb-dev 2.27), with the fixes in cmake/patches/ (each
# says what it guards and which later release has the same fix) and a work limit on JPEG scans.
if(WIN32)
  set(QM_STB_IMAGE ${QM_DEPS}/win/hdr/stb/stb_image.h)
else()
  set(QM_STB_IMAGE /usr/include/stb/stb_image.h)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/patch.cmake)
file(GLOB qm_stb_patches CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/patches/stb_image-*.patch)
list(SORT qm_stb_patches)
set(QM_STB_DIR ${CMAKE_BINARY_DIR}/generated/stb)
qm_patched_copy(${QM_STB_IMAGE} ${QM_STB_DIR}/stb_image_checked.h ${qm_stb_patches})
