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
