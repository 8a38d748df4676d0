# Every generated source regenerates, from the inputs committed beside it, to the committed text.
add_test(NAME generated.sources
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_generated.py
                 ${CMAKE_BINARY_DIR}/regenerated)
set_tests_properties(generated.sources PROPERTIES LABELS unit)
