# A complete game through polyglot (UCI-to-xboard adapter), every engine move checked
# against stockfish's legal-move list; needs the Debian packages polyglot and stockfish.
foreach(program kestrova kestrova-ext)
  add_test(NAME gui.polyglot.${program}
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/gui_game.py $<TARGET_FILE:${program}>)
  set_tests_properties(gui.polyglot.${program} PROPERTIES LABELS gui TIMEOUT 600)
endforeach()
