#!/bin/sh
# Makes the SQL dump that bench_split reads: a database with tables, an index, a view and two
# triggers (one with CASE ... END and several statements in its body), filled with rows whose texts
# hold ";", doubled quotes, "--", "/*", line breaks and non-ASCII letters, dumped by the engine's
# own shell. Without triggers the dump takes the splitter's character path instead of its token path.
#
#   make_split_dump.sh SIZE_MB OUT.sql [--no-triggers]
set -eu
size_mb=$1
out=$2
triggers=${3:-}
db=$(mktemp /tmp/split-dump-XXXXXX.db)
trap 'rm -f "$db"' EXIT

# About 250 bytes of dump per row.
rows=$((size_mb * 1048576 / 250))

sqlite3 "$db" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE account(id INTEGER PRIMARY KEY, owner TEXT NOT NULL, balance INTEGER DEFAULT 0, status TEXT);
CREATE TABLE "note;s"(id INTEGER PRIMARY KEY, [title;x] TEXT, \`body\` TEXT, price REAL, data BLOB);
CREATE INDEX note_title ON "note;s"([title;x]);
CREATE VIEW rich AS SELECT owner FROM account WHERE balance > 1000; -- a comment; with a semicolon
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $rows)
INSERT INTO "note;s" SELECT i, 'title ' || i || '; part ' || (i % 7),
  'line one; it''s "quoted" -- not a comment' || char(10) || 'line two /* nor this */ é ü ñ ' || hex(randomblob(12)),
  i * 1.25, randomblob(16) FROM c;
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $rows / 10)
INSERT INTO account SELECT i, 'owner ' || i, (i * 37) % 5000 - 100, NULL FROM c;
SQL

if [ "$triggers" != "--no-triggers" ]; then
  sqlite3 "$db" <<'SQL'
CREATE TRIGGER account_status AFTER UPDATE OF balance ON account
BEGIN
  UPDATE account SET status = CASE WHEN new.balance < 0 THEN 'overdrawn; check'
                                   ELSE CASE WHEN new.balance > 1000 THEN 'rich' ELSE 'ok' END
                              END
   WHERE id = new.id;
  INSERT INTO "note;s"([title;x], body) VALUES ('status', 'changed; END;');
END;
CREATE TRIGGER note_guard BEFORE DELETE ON "note;s" BEGIN SELECT RAISE(ABORT, 'no; deletes'); END;
SQL
fi

sqlite3 "$db" .dump > "$out"
ls -l "$out"
