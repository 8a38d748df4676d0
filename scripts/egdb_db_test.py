#!/usr/bin/env python3
"""Runs kestrova's "egdb" against the throw-away MariaDB server and checks the tables.

usage: egdb_db_test.py CASE PROGRAM SERVER_DIR

SERVER_DIR is the directory given to mariadb-test-server.sh start; its file "port" names
the server's TCP port on 127.0.0.1 and "socket" the path of its socket, which reach the program
through KESTROVA_DB_PORT or KESTROVA_DB_HOST=localhost and KESTROVA_DB_SOCKET. The
program runs on the server's CPU (file "cpu"), which keeps each round trip on one CPU.
Cases:
  build    two builds over the socket in a database (its name holds a backquote) with
           another table and a stale Kkp_positions: row counts, flags, first rows, ids
           from 1, the same rows after the second build, the other table untouched
  failing  over TCP, a statement the server refuses stops the build there: a Kkp table
           of another definition (kept and emptied, its first row refused), a
           Kkp_positions that refuses the second placement, a user who may not empty
           tables; the kind of statement and the server's error on stderr, no count or
           success line, nothing sent after the refused statement
  refused  closed port, wrong password, names the server refuses, unusable settings:
           the error on stderr, no build and no success line, no database created
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

TOTAL_PLACEMENTS = 249984
STORED = 163328
MOVES = 1245620

KKP_DEFINITION = (
    "CREATE TABLE IF NOT EXISTS `Kkp_positions` (`id` int(11) NOT NULL AUTO_INCREMENT,"
    "`fen` varchar(110) COLLATE utf8_bin NOT NULL, PRIMARY KEY(`id`)) ENGINE=MYISAM "
    "DEFAULT CHARSET=utf8 COLLATE=utf8_bin AUTO_INCREMENT=1"
)

BUILD_LINES = [
    "start creating egdb",
    f"Positions (Kkp): {TOTAL_PLACEMENTS}",
    "egdb build successful",
]
CONNECTED = "Erfolgreich mit dem MySQL-Server verbunden"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def quote_identifier(name):
    return "`" + name.replace("`", "``") + "`"


class Server:
    def __init__(self, server_dir):
        with open(os.path.join(server_dir, "port"), encoding="ascii") as f:
            self.port = int(f.read().strip())
        with open(os.path.join(server_dir, "socket"), encoding="utf-8") as f:
            self.socket = f.read().strip()
        self.cpu = None
        cpu_file = os.path.join(server_dir, "cpu")
        if os.path.exists(cpu_file):
            with open(cpu_file, encoding="ascii") as f:
                self.cpu = int(f.read().strip())
        self.client = shutil.which("mariadb") or shutil.which("mysql")
        check(self.client is not None, "no mariadb client program found")

    def sql(self, statement, database=None):
        """Runs statements and returns the rows of the last result as lists of strings."""
        argv = [self.client, "--no-defaults", "--protocol=TCP", "-h", "127.0.0.1",
                "-P", str(self.port), "-u", "root", "-N", "-B", "-e", statement]
        if database is not None:
            argv.insert(-2, "--database=" + database)
        proc = subprocess.run(argv, capture_output=True, text=True, timeout=300)
        if proc.returncode != 0:
            raise Failure(f"query failed: {statement}\n{proc.stderr}")
        return [line.split("\t") for line in proc.stdout.splitlines()]

    def value(self, statement, database):
        rows = self.sql(statement, database)
        check(len(rows) == 1 and len(rows[0]) == 1, f"expected one value from {statement}, got {rows}")
        return rows[0][0]

    def databases(self):
        return {row[0] for row in self.sql("SHOW DATABASES")}


def run_program(program, server, env_overrides, commands="egdb\nquit\n"):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KESTROVA_DB_")}
    env.update(env_overrides)
    cpu = server.cpu
    pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.run([program], input=commands.encode(), capture_output=True, cwd=work,
                              env=env, timeout=1200, preexec_fn=pin)
    stdout = proc.stdout.decode("utf-8", "replace").split("\n")
    stderr = proc.stderr.decode("utf-8", "replace")
    check(proc.returncode == 0, f"exit status {proc.returncode}; stderr: {stderr}")
    return stdout, stderr


def expect_stdout(stdout, middle):
    """The whole standard output: argument echo, the egdb lines, the farewell."""
    expected = ["argc=1", None, ""] + middle + ["", "Goodbye!", ""]
    check(len(stdout) == len(expected), f"stdout has {len(stdout)} lines, expected {len(expected)}: {stdout}")
    for i, (want, got) in enumerate(zip(expected, stdout)):
        if want is None:
            check(got.startswith("argv[0]="), f"line {i + 1}: {got!r}")
        else:
            check(want == got, f"line {i + 1}: expected {want!r}, got {got!r}")


def table_fingerprint(server, db):
    """Count and content sums of the three tables, with ids, so equal builds compare equal."""
    return (
        server.sql("SELECT COUNT(*), SUM(CRC32(CONCAT_WS(',', id, fen, black, white))) FROM Kkp", db)[0],
        server.sql("SELECT COUNT(*), SUM(CRC32(CONCAT_WS(',', id, fen))) FROM Kkp_positions", db)[0],
        server.sql("SELECT COUNT(*), SUM(CRC32(CONCAT_WS(',', fen1, fen2))) FROM Kkp_movesblack", db)[0],
    )


def check_build_tables(server, db):
    value = lambda q: server.value(q, db)
    check(value("SELECT COUNT(*) FROM Kkp") == str(STORED), "Kkp row count")
    check(value("SELECT COUNT(*) FROM Kkp_positions") == str(STORED), "Kkp_positions row count")
    check(value("SELECT COUNT(*) FROM Kkp_movesblack") == str(MOVES), "Kkp_movesblack row count")
    check(value("SELECT COUNT(*) FROM Kkp WHERE black = 1") == "4", "rows with black = 1")
    check(value("SELECT COUNT(*) FROM Kkp WHERE white = 1") == "18", "rows with white = 1")
    check(value("SELECT COUNT(*) FROM Kkp WHERE black = 1 AND white = 1") == "0", "rows with both flags")
    check(value("SELECT COUNT(*) FROM Kkp WHERE black NOT IN (0, 1) OR white NOT IN (0, 1)") == "0", "flag values")

    # The n-th stored placement has id n in both tables.
    for table in ("Kkp", "Kkp_positions"):
        check(server.sql(f"SELECT MIN(id), MAX(id) FROM {table}", db) == [["1", str(STORED)]], f"{table} ids")
    check(value("SELECT COUNT(*) FROM Kkp a JOIN Kkp_positions b ON a.id = b.id AND a.fen = b.fen") == str(STORED),
          "Kkp and Kkp_positions pair by id")

    first = "k1K5/p7/8/8/8/8/8/8"
    check(server.sql("SELECT id, fen, black, white FROM Kkp WHERE id <= 2 ORDER BY id", db)[0] == ["1", first, "0", "0"],
          "first stored placement in Kkp")
    check(server.sql("SELECT id, fen FROM Kkp_positions WHERE id = 1", db) == [["1", first]],
          "first stored placement in Kkp_positions")
    # A MyISAM table without deletions is read back in insertion order.
    check(server.sql("SELECT fen1, fen2 FROM Kkp_movesblack LIMIT 3", db) == [
        [first, "k1K5/8/8/p7/8/8/8/8"],
        [first, "k1K5/8/p7/8/8/8/8/8"],
        ["k2K4/p7/8/8/8/8/8/8", "3K4/pk6/8/8/8/8/8/8"],
    ], "first rows of Kkp_movesblack")

    # Counted but not stored: pawn on rank 8, kings side by side, king attacked by the pawn.
    for fen in ("pkK5/8/8/8/8/8/8/8", "8/8/8/8/3kK3/8/p7/8", "8/8/8/8/k7/8/p7/1K6"):
        check(value(f"SELECT COUNT(*) FROM Kkp_positions WHERE fen = '{fen}'") == "0", f"{fen} stored")
    flags = {
        "8/8/8/8/8/8/p1K5/k7": ["1", "0"],
        "8/8/8/8/8/4k3/4p3/4K3": ["0", "1"],
        "k7/8/8/8/8/8/p7/2K5": ["0", "0"],
    }
    for fen, want in flags.items():
        check(server.sql(f"SELECT black, white FROM Kkp WHERE fen = '{fen}'", db) == [want], f"flags of {fen}")

    # A push to rank 1 gives one row per promotion piece.
    promotions = server.sql("SELECT fen2 FROM Kkp_movesblack WHERE fen1 = 'k7/8/8/8/8/8/p7/2K5' "
                            "AND fen2 LIKE '%/_1K5'", db)
    check(sorted(r[0] for r in promotions) ==
          sorted(f"k7/8/8/8/8/8/8/{p}1K5" for p in "qrbn"), f"promotion rows {promotions}")
    # Only the four placements where black is stalemated have no moves rows.
    check(value("SELECT COUNT(DISTINCT fen1) FROM Kkp_movesblack") == str(STORED - 4), "placements with black moves")


def case_build(program, server):
    db = "kestrova`egdb build"
    qdb = quote_identifier(db)
    server.sql(f"DROP DATABASE IF EXISTS {qdb}")
    server.sql(f"CREATE DATABASE {qdb}")
    server.sql("CREATE TABLE other (x INT NOT NULL) ENGINE=MYISAM; INSERT INTO other VALUES (3), (1), (2);"
               + KKP_DEFINITION + "; INSERT INTO Kkp_positions (id, fen) VALUES (1, 'stale'), (900, 'stale');", db)
    env = {"KESTROVA_DB_HOST": "localhost", "KESTROVA_DB_SOCKET": server.socket, "KESTROVA_DB_NAME": db}

    stdout, stderr = run_program(program, server, env)
    expect_stdout(stdout, [CONNECTED] + BUILD_LINES)
    check(stderr == "", f"stderr: {stderr!r}")
    check_build_tables(server, db)
    first = table_fingerprint(server, db)
    check(server.value("SELECT GROUP_CONCAT(x ORDER BY x) FROM other", db) == "1,2,3", "other table changed")

    stdout, stderr = run_program(program, server, env)
    expect_stdout(stdout, [CONNECTED] + BUILD_LINES)
    check(stderr == "", f"stderr: {stderr!r}")
    check(table_fingerprint(server, db) == first, "second build stored other rows")
    check(server.sql("SELECT MIN(id), MAX(id) FROM Kkp", db) == [["1", str(STORED)]], "ids after second build")
    check(server.value("SELECT GROUP_CONCAT(x ORDER BY x) FROM other", db) == "1,2,3", "other table changed")
    tables = sorted(r[0] for r in server.sql("SHOW TABLES", db))
    check(tables == ["Kkp", "Kkp_movesblack", "Kkp_positions", "other"], f"tables {tables}")
    server.sql(f"DROP DATABASE {qdb}")


def expect_failure(stderr, kind, errno, consequence):
    """One line on stderr: the refused statement's kind, the server's error, what follows."""
    lines = stderr.splitlines()
    check(len(lines) == 1, f"stderr: {stderr[:500]!r}")
    check(lines[0].startswith(f"egdb: {kind} failed: error {errno} (") and lines[0].endswith(f"); {consequence}"),
          f"stderr: {stderr!r}")


def case_failing(program, server):
    db = "kestrova_egdb_failing"
    tcp = {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": db}  # host: the default 127.0.0.1
    started = [CONNECTED, "start creating egdb"]

    # A Kkp of another definition: kept and emptied; its first row is refused, so nothing
    # else is sent and the other two tables stay empty.
    server.sql(f"DROP DATABASE IF EXISTS {db}")
    server.sql(f"CREATE DATABASE {db}")
    server.sql("CREATE TABLE Kkp (id INT NOT NULL, note VARCHAR(8) NOT NULL) ENGINE=MYISAM;"
               "INSERT INTO Kkp VALUES (7, 'old');", db)
    stdout, stderr = run_program(program, server, tcp)
    expect_stdout(stdout, started)
    expect_failure(stderr, "insert into Kkp", 1054, "the build stops")
    columns = [r[0] for r in server.sql("SHOW COLUMNS FROM Kkp", db)]
    check(columns == ["id", "note"], f"Kkp was redefined: {columns}")
    check(server.value("SELECT COUNT(*) FROM Kkp", db) == "0", "Kkp was not emptied")
    for table in ("Kkp_positions", "Kkp_movesblack"):
        check(server.value(f"SELECT COUNT(*) FROM {table}", db) == "0", f"rows in {table}")

    # A Kkp_positions that refuses the second stored placement: the rows sent before it
    # are stored, none after it.
    first, second = "k1K5/p7/8/8/8/8/8/8", "k2K4/p7/8/8/8/8/8/8"
    server.sql(f"DROP DATABASE {db}")
    server.sql(f"CREATE DATABASE {db}")
    server.sql(KKP_DEFINITION.replace(", PRIMARY KEY(`id`))",
                                      f", PRIMARY KEY(`id`), CONSTRAINT second_placement CHECK (fen <> '{second}'))"),
               db)
    stdout, stderr = run_program(program, server, tcp)
    expect_stdout(stdout, started)
    expect_failure(stderr, "insert into Kkp_positions", 4025, "the build stops")
    check("second_placement" in stderr, f"stderr: {stderr!r}")
    check(server.sql("SELECT id, fen FROM Kkp ORDER BY id", db) == [["1", first], ["2", second]], "Kkp rows")
    check(server.sql("SELECT id, fen FROM Kkp_positions", db) == [["1", first]], "Kkp_positions rows")
    check(server.sql("SELECT fen1, fen2 FROM Kkp_movesblack", db) == [
        [first, "k1K5/8/8/p7/8/8/8/8"], [first, "k1K5/8/p7/8/8/8/8/8"]], "Kkp_movesblack rows")

    # A user who may create tables but not empty them: the first TRUNCATE is refused.
    user, password = "egdb_nodrop", "nodrop-pass-0815"
    server.sql(f"DROP DATABASE {db}")
    server.sql(f"CREATE DATABASE {db}")
    server.sql(f"DROP USER IF EXISTS '{user}'@'127.0.0.1'; CREATE USER '{user}'@'127.0.0.1' IDENTIFIED BY "
               f"'{password}'; GRANT CREATE, INSERT, SELECT ON {db}.* TO '{user}'@'127.0.0.1'")
    stdout, stderr = run_program(program, server, dict(tcp, KESTROVA_DB_USER=user, KESTROVA_DB_PASSWORD=password))
    expect_stdout(stdout, started)
    expect_failure(stderr, "truncate Kkp", 1142, "the build stops")
    check(password not in stderr and all(password not in line for line in stdout), "password printed")
    tables = [r[0] for r in server.sql("SHOW TABLES", db)]
    check(tables == ["Kkp"], f"tables {tables}")
    server.sql(f"DROP USER '{user}'@'127.0.0.1'")
    server.sql(f"DROP DATABASE {db}")


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def case_refused(program, server):
    db = "kestrova_egdb_refused"
    server.sql(f"DROP DATABASE IF EXISTS {db}")
    password = "not-the-password-4711"
    no_connection = "egdb: cannot connect; no database is built"
    refused_name = "); no database is built"

    # (name, settings, connection message printed, stderr lines as (prefix, suffix))
    cases = [
        ("closed port", {"KESTROVA_DB_PORT": str(closed_port()), "KESTROVA_DB_NAME": db}, False,
         [("Fehler mysql_real_connect():2002 (Can't connect to ", ")"), (no_connection, "")]),
        ("wrong password", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": db,
                            "KESTROVA_DB_PASSWORD": password}, False,
         [("Fehler mysql_real_connect():1045 (Access denied for user 'root'@", ")"), (no_connection, "")]),
        ("unknown user", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": db,
                          "KESTROVA_DB_USER": "nobody_here"}, False,
         [("Fehler mysql_real_connect():1045 (Access denied for user 'nobody_here'@", ")"), (no_connection, "")]),
        ("name with trailing blank", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": "chess "},
         True,
         [("egdb: create database failed: error 1102 (Incorrect database name 'chess '", refused_name)]),
        ("emoji name", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": "\U0001F600"}, True,
         [("egdb: create database failed: error 1300 (", refused_name)]),
        ("name too long", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": "n" * 65}, False,
         [("egdb: KESTROVA_DB_NAME is longer than 64 characters; no database is built", "")]),
        ("empty name", {"KESTROVA_DB_PORT": str(server.port), "KESTROVA_DB_NAME": ""}, False,
         [("egdb: KESTROVA_DB_NAME is empty; no database is built", "")]),
        ("bad port", {"KESTROVA_DB_PORT": "33o6", "KESTROVA_DB_NAME": db}, False,
         [("egdb: KESTROVA_DB_PORT must be a number from 1 to 65535; no database is built", "")]),
    ]
    for name, env, connected, errors in cases:
        stdout, stderr = run_program(program, server, env, commands="egdb\nfen\nquit\n")
        # The loop goes on after the failed command.
        expect_stdout(stdout, ([CONNECTED] if connected else []) + [
            "", "fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""])
        lines = stderr.splitlines()
        check(len(lines) == len(errors) and all(line.startswith(prefix) and line.endswith(suffix)
                                                for line, (prefix, suffix) in zip(lines, errors)),
              f"{name}: stderr {stderr!r}")
        check(password not in stderr and all(password not in l for l in stdout), f"{name}: password printed")
        # Other tests share the server, so only the names this case could have created are looked for.
        wanted = env["KESTROVA_DB_NAME"]
        created = server.databases() & {wanted, wanted.strip(), "chess"}
        check(not created, f"{name}: databases {created} were created")


def main():
    case, program, server_dir = sys.argv[1:4]
    server = Server(server_dir)
    cases = {"build": case_build, "failing": case_failing, "refused": case_refused}
    try:
        cases[case](program, server)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print(f"egdb {case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
