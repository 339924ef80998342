# Warnings live here and nowhere else; targets link tarlo_warnings.
add_library(tarlo_warnings INTERFACE)
target_compile_options(tarlo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Wformat=2 -Wmisleading-indentation)
if(TARLO_WERROR)
  target_compile_options(tarlo_warnings INTERFACE -Werror)
endif()
if(TARLO_SANITIZE)
  target_compile_options(tarlo_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tarlo_warnings INTERFACE -fsanitize=address,undefined)
endif()
