# The core must stay free of Qt so it can be built, tested and reasoned about
# without a toolkit. Run as a build step of tarlo_app: any Qt include fails it.
file(GLOB_RECURSE sources "${APP_DIR}/*.h" "${APP_DIR}/*.hpp" "${APP_DIR}/*.cpp")
set(offenders "")
foreach(f IN LISTS sources)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt[0-9]*/|Qt)")
  if(lines)
    list(APPEND offenders "${f}: ${lines}")
  endif()
endforeach()
if(offenders)
  string(REPLACE ";" "\n" offenders "${offenders}")
  message(FATAL_ERROR "app/ must not include Qt headers:\n${offenders}")
endif()
