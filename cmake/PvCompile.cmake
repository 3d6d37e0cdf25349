# Warnings apply to our own targets only; third-party headers come in as SYSTEM through imported targets.
function(pv_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(PV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
