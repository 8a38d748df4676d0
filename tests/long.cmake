# Long transcripts: tests/long/<program>/<name>.in piped into the real binary, its whole
# output compared with <name>.out as for the e2e transcripts. They pin the heavy reports
# (kestrova's perft list to depth 6, the full EPD suite of each program) and take minutes
# each, so they carry the label "long" and start before the short tests (COST).
foreach(program kestrova kestrova-ext)
  file(GLOB CASES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/long/${program}/*.in)
  foreach(case ${CASES})
    get_filename_component(name ${case} NAME_WE)
    get_filename_component(dir ${case} DIRECTORY)
    add_test(NAME long.${program}.${name}
             COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/run_transcript.py --timeout 3500
                     $<TARGET_FILE:${program}> ${case} ${dir}/${name}.out)
    set_tests_properties(long.${program}.${name} PROPERTIES LABELS long TIMEOUT 3600 COST 1000)
  endforeach()
endforeach()
