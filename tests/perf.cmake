# Start-up time and memory of both programs (optimised, unsanitised builds only).
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT KESTROVA_SANITIZE)
  foreach(program kestrova kestrova-ext)
    add_test(NAME perf.${program}.startup COMMAND bash ${CMAKE_SOURCE_DIR}/bench/startup.sh
                                                 $<TARGET_FILE:${program}> 30 6)
    set_tests_properties(perf.${program}.startup PROPERTIES LABELS perf RUN_SERIAL TRUE TIMEOUT 300)
  endforeach()
endif()
