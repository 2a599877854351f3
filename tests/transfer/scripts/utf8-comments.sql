/* Disable foreign keys */
PRAGMA foreign_keys = 'off';

/* Begin transaction */
BEGIN;

/* Database properties */
PRAGMA auto_vacuum = 0;
PRAGMA encoding = 'UTF-8';
PRAGMA page_size = 4096;

/* Virtual table structure [ft] */
CREATE VIRTUAL TABLE [main].[ft] USING [fts5](body);

/* Table data [ft] Record count: 2 */
INSERT INTO [ft]([rowid], [body]) VALUES(1, 'hello world');
INSERT INTO [ft]([rowid], [body]) VALUES(2, 'second row');

/* Table structure ["x" = 0; DELETE FROM t; --] */
CREATE TABLE [main].["x" = 0; DELETE FROM t; --]([y]);

/* Table structure "a""b]" */
CREATE TABLE [main]."a""b]"([x]);

/* Table structure [c* / DROP TABLE t; /*] */
CREATE TABLE [main].[c*/ DROP TABLE t; /*]([w]);

/* Table structure [e] */
CREATE TABLE [main].[e]([z]);

/* Table structure [t] */
CREATE TABLE [main].[t](
  [id] INTEGER PRIMARY KEY, 
  [v], 
  [note] TEXT);

/* View structure [tv] */
CREATE VIEW [main].[tv]
AS
SELECT 
       [id], 
       [v]
FROM   [t];

/* Table data ["x" = 0; DELETE FROM t; --] Record count: 1 */
INSERT INTO ["x" = 0; DELETE FROM t; --]([rowid], [y]) VALUES(1, 42);

/* Table data "a""b]" Record count: 1 */
INSERT INTO "a""b]"([rowid], [x]) VALUES(1, 'name with quote and bracket');

/* Table data [c* / DROP TABLE t; /*] Record count: 1 */
INSERT INTO [c*/ DROP TABLE t; /*]([rowid], [w]) VALUES(1, 1);

/* Table data [e] Record count: 0 */

/* Table data [t] Record count: 10 */
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(1, 1, 0.1, 'plain');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(2, 2, 9223372036854775807, 'it''s');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(3, 3, 9e999, '-Inf');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(4, 4, X'', '');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(5, 5, null, null);
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(6, 6, X'00FF7F', 'crlf' || char(13) || '
"quoted" ''x''');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(7, 7, 2.0, 'lf
only');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(8, 8, '2024-01-02 03:04:05', 'é€𝄞');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(9, 9, (-6.6461399789245795e-265/1152921504606846976/1152921504606846976), '100');
INSERT INTO [t]([rowid], [id], [v], [note]) VALUES(10, 10, -9e999, '1.0');

/* Table indexes [t] */
CREATE INDEX [main].[t_v] ON [t]([v]);

/* Table triggers [t] */
CREATE TRIGGER [main].[t_ins] AFTER INSERT ON [t]
BEGIN
  INSERT INTO [e]
    VALUES ([new].[id]);
END;

/* Commit transaction */
COMMIT;

/* Enable foreign keys */
PRAGMA foreign_keys = 'on';
