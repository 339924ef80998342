# Pictures two screens in English and Hindi at a small size, as the README
# says to, and checks each picture was written and that the language shows:
# a picture that ignored the stored language would come out the same.
# cmake -DSHOT=<tarlo_shot> -DDIR=<scratch folder> -P shot_smoke_test.cmake
file(REMOVE_RECURSE "${DIR}")
execute_process(
  COMMAND "${SHOT}" --all "${DIR}" --lang en,hi --theme light --scale 1 --size 1024x640
          --screens home,safety.backup
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarlo_shot failed (${rc}):\n${out}\n${err}")
endif()
foreach(screen home safety.backup)
  foreach(lang en hi)
    set(png "${DIR}/${screen}_${lang}_light_x1_1024x640.png")
    if(NOT EXISTS "${png}")
      message(FATAL_ERROR "no picture ${png}:\n${out}")
    endif()
    file(SIZE "${png}" bytes)
    # A blank window compresses to a few hundred bytes.
    if(bytes LESS 4000)
      message(FATAL_ERROR "${png} is nearly empty (${bytes} bytes)")
    endif()
    file(SHA256 "${png}" hash_${lang})
  endforeach()
  if(hash_en STREQUAL hash_hi)
    message(FATAL_ERROR "${screen} looks the same in English and Hindi")
  endif()
endforeach()
if(NOT EXISTS "${DIR}/clipped.txt")
  message(FATAL_ERROR "no clipping report in ${DIR}")
endif()
