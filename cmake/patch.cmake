# qm_patched_copy(SOURCE OUT PATCH...): copies a third-party header to OUT with the patches
# (cmake/patches/, applied in the order given) and configures again when either changes. A
# patch that does not apply exactly stops the build: a header whose text changed is looked at
# again, not trusted. OUT is touched only when its text changed, so nothing recompiles needlessly.
find_program(QM_PATCH patch REQUIRED)
function(qm_patched_copy source out)
  get_filename_component(name ${out} NAME)
  set(work ${CMAKE_BINARY_DIR}/patching/${name})
  configure_file(${source} ${work} COPYONLY)
  foreach(p IN LISTS ARGN)
    execute_process(COMMAND ${QM_PATCH} --batch --forward --fuzz=0 --silent --no-backup-if-mismatch
                            --reject-file=- ${work} ${p}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out_text ERROR_VARIABLE out_text)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${source}: ${p} does not apply; check this version of the header\n${out_text}")
    endif()
  endforeach()
  configure_file(${work} ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source} ${ARGN})
endfunction()
