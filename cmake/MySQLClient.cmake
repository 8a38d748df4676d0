# Finds the MySQL/MariaDB client library for the endgame database builder and defines the
# imported target kestrova_mysql. Debian's libmariadb-dev is found through pkg-config
# (module libmariadb); otherwise mysql.h and libmariadb/libmysqlclient are searched for
# directly (default-libmysqlclient-dev and similar installs).

if(TARGET kestrova_mysql)
  return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(KESTROVA_MARIADB QUIET IMPORTED_TARGET libmariadb)
endif()

if(KESTROVA_MARIADB_FOUND)
  add_library(kestrova_mysql INTERFACE IMPORTED GLOBAL)
  target_link_libraries(kestrova_mysql INTERFACE PkgConfig::KESTROVA_MARIADB)
  message(STATUS "MySQL client: libmariadb ${KESTROVA_MARIADB_VERSION} (pkg-config)")
else()
  find_path(KESTROVA_MYSQL_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb mysql)
  find_library(KESTROVA_MYSQL_LIBRARY NAMES mariadb mysqlclient PATH_SUFFIXES mariadb mysql)
  if(KESTROVA_MYSQL_INCLUDE_DIR AND KESTROVA_MYSQL_LIBRARY)
    add_library(kestrova_mysql UNKNOWN IMPORTED GLOBAL)
    set_target_properties(kestrova_mysql PROPERTIES
      IMPORTED_LOCATION "${KESTROVA_MYSQL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${KESTROVA_MYSQL_INCLUDE_DIR}")
    message(STATUS "MySQL client: ${KESTROVA_MYSQL_LIBRARY}")
  else()
    message(FATAL_ERROR
      "KESTROVA_EGDB is ON but no MySQL client library was found. Install libmariadb-dev "
      "and pkg-config (or default-libmysqlclient-dev), or configure with -DKESTROVA_EGDB=OFF.")
  endif()
endif()
