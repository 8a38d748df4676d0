# Endgame database tests against a throw-away MariaDB server (label "db"). The server is
# started once for all of them (fixture egdb_server) in the build tree and stopped by its
# process id afterwards; the test driver reads its port and socket and hands them to the
# program in the KESTROVA_DB_* variables.
if(NOT KESTROVA_EGDB OR NOT TARGET kestrova_mysql)
  return()
endif()

set(EGDB_SERVER_DIR ${CMAKE_BINARY_DIR}/egdb-server)

add_test(NAME egdb.server.start
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/mariadb-test-server.sh start ${EGDB_SERVER_DIR})
set_tests_properties(egdb.server.start PROPERTIES FIXTURES_SETUP egdb_server LABELS db TIMEOUT 120)

add_test(NAME egdb.server.stop
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/mariadb-test-server.sh stop ${EGDB_SERVER_DIR})
set_tests_properties(egdb.server.stop PROPERTIES FIXTURES_CLEANUP egdb_server LABELS db TIMEOUT 120)

foreach(case build failing refused)
  add_test(NAME egdb.db.${case}
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/egdb_db_test.py
                   ${case} $<TARGET_FILE:kestrova> ${EGDB_SERVER_DIR})
  set_tests_properties(egdb.db.${case} PROPERTIES FIXTURES_REQUIRED egdb_server LABELS db TIMEOUT 1200)
endforeach()
# Only "build" runs full builds (two of about 1.57 million INSERTs); the failing builds stop
# at their first refused statement and the refused ones never start. "build" takes minutes,
# so it starts before the short tests (COST), beside the long ones.
set_tests_properties(egdb.db.build PROPERTIES COST 900)

# kestrova needs the client library and kestrova-ext must not (it has no builder).
add_test(NAME egdb.linkage
         COMMAND bash -c "objdump -p \"$0\" | grep -q 'NEEDED.*lib\\(mariadb\\|mysqlclient\\)' && ! objdump -p \"$1\" | grep -q 'NEEDED.*lib\\(mariadb\\|mysqlclient\\)'"
                 $<TARGET_FILE:kestrova> $<TARGET_FILE:kestrova-ext>)
set_tests_properties(egdb.linkage PROPERTIES LABELS unit)
