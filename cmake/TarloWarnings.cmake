# Warnings live here and nowhere else; targets link tarlo_warnings.
add_library(tarlo_warnings INTERFACE)
target_compile_options(tarlo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
  -Wformat=2 -Wmisleading-indentation
  # Optimised GCC builds report null dereferences inside Qt's own inline code
  # (QPointer, implicitly shared containers) that cannot happen; the check
  # stays on for everything that does not use Qt.
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:AUTOMOC>>>:-Wnull-dereference>)
if(TARLO_WERROR)
  target_compile_options(tarlo_warnings INTERFACE -Werror)
endif()
if(TARLO_SANITIZE)
  target_compile_options(tarlo_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tarlo_warnings INTERFACE -fsanitize=address,undefined)
endif()
