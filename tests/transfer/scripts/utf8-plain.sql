PRAGMA foreign_keys = 'off';

BEGIN;


CREATE VIRTUAL TABLE [main].[ft] USING [fts5](body);

INSERT INTO [ft] VALUES('hello world');
INSERT INTO [ft] VALUES('second row');

CREATE TABLE [main].["x" = 0; DELETE FROM t; --]([y]);

CREATE TABLE [main]."a""b]"([x]);

CREATE TABLE [main].[c*/ DROP TABLE t; /*]([w]);

CREATE TABLE [main].[e]([z]);

CREATE TABLE [main].[t](
  [id] INTEGER PRIMARY KEY, 
  [v], 
  [note] TEXT);

CREATE VIEW [main].[tv]
AS
SELECT 
       [id], 
       [v]
FROM   [t];

INSERT INTO ["x" = 0; DELETE FROM t; --] VALUES(42);

INSERT INTO "a""b]" VALUES('name with quote and bracket');

INSERT INTO [c*/ DROP TABLE t; /*] VALUES(1);


INSERT INTO [t] VALUES(1, 0.1, 'plain');
INSERT INTO [t] VALUES(2, 9223372036854775807, 'it''s');
INSERT INTO [t] VALUES(3, 9e999, '-Inf');
INSERT INTO [t] VALUES(4, X'', '');
INSERT INTO [t] VALUES(5, null, null);
INSERT INTO [t] VALUES(6, X'00FF7F', 'crlf' || char(13) || '
"quoted" ''x''');
INSERT INTO [t] VALUES(7, 2.0, 'lf
only');
INSERT INTO [t] VALUES(8, '2024-01-02 03:04:05', 'é€𝄞');
INSERT INTO [t] VALUES(9, (-6.6461399789245795e-265/1152921504606846976/1152921504606846976), '100');
INSERT INTO [t] VALUES(10, -9e999, '1.0');

CREATE INDEX [main].[t_v] ON [t]([v]);

CREATE TRIGGER [main].[t_ins] AFTER INSERT ON [t]
BEGIN
  INSERT INTO [e]
    VALUES ([new].[id]);
END;

COMMIT;

PRAGMA foreign_keys = 'on';
