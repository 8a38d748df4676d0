# Start-up with arguments, and without a writable log file (fixtures in tests/startup/).
foreach(program kestrova kestrova-ext)
  set(suffix "")
  if(program STREQUAL "kestrova-ext")
    set(suffix "_ext")
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/startup)
  add_test(NAME e2e.${program}.startup_arguments
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/run_transcript.py
                   $<TARGET_FILE:${program}> ${dir}/arguments.in ${dir}/arguments${suffix}.out
                   -- one "two words" "")
  add_test(NAME e2e.${program}.startup_no_log_file
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/run_transcript.py --block-log
                   $<TARGET_FILE:${program}> ${dir}/no_log_file.in ${dir}/no_log_file${suffix}.out)
  set_tests_properties(e2e.${program}.startup_arguments e2e.${program}.startup_no_log_file
                       PROPERTIES LABELS e2e)
endforeach()
