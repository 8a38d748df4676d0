# kestrova's whole perft list (126 positions to depth 6, about 12.4 thousand million leaf
# moves): a long test, run with `ctest -L long`.
add_test(NAME long.kestrova.perft_list
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/run_transcript.py --timeout 3000
                 $<TARGET_FILE:kestrova> ${CMAKE_CURRENT_SOURCE_DIR}/long/kestrova/perft_list.in
                 ${CMAKE_CURRENT_SOURCE_DIR}/long/kestrova/perft_list.out)
set_tests_properties(long.kestrova.perft_list PROPERTIES LABELS long TIMEOUT 3300)
