# Warnings for the project's own targets (not for third-party code).
function(sortivo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wimplicit-fallthrough -Wformat=2 -Wno-format-nonliteral -Wmissing-declarations)
  if(SORTIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
