# The full EPD suite in both programs: the report's form, with 1722 usable lines.
foreach(program kestrova kestrova-ext)
  add_test(NAME epdsuite.${program}.full
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_epd_report.py
                   $<TARGET_FILE:${program}> 1722)
  set_tests_properties(epdsuite.${program}.full PROPERTIES LABELS long TIMEOUT 7200)
endforeach()
