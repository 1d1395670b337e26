# qm_fix_text(VAR FROM TO WHAT FILE): in the text held by VAR, read from FILE, replaces FROM
# with TO, or stops the build naming WHAT. A fixed third-party header whose text changed is
# looked at again, not trusted.
function(qm_fix_text var from to what file)
  string(FIND "${${var}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: ${what} to fix was not found; check this version of the header")
  endif()
  string(REPLACE "${from}" "${to}" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# qm_write_fixed(TEXT OUT SOURCE): writes the fixed TEXT of SOURCE to OUT, touching OUT only when
# the text changed (so nothing recompiles needlessly), and configures again when SOURCE changes.
function(qm_write_fixed text out source)
  file(WRITE ${out}.new "${text}")
  configure_file(${out}.new ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
