-- The demo database: a small shop with customers, products with pictures, orders and their lines.
-- The build runs this script into Data/dbdemos.db3 beside the program.
PRAGMA foreign_keys = ON;
BEGIN;

CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT,
  email TEXT UNIQUE
);

CREATE TABLE categories (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);

CREATE TABLE products (
  id INTEGER PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  name TEXT NOT NULL,
  price REAL NOT NULL CHECK (price >= 0),
  in_stock INTEGER NOT NULL DEFAULT 0,
  picture BLOB
);

CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  ordered_at TEXT NOT NULL DEFAULT (datetime('now')),
  total REAL NOT NULL DEFAULT 0
);

CREATE TABLE order_items (
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  product_id INTEGER NOT NULL REFERENCES products(id),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  price REAL NOT NULL,
  PRIMARY KEY (order_id, product_id)
);

CREATE INDEX products_by_category ON products(category_id, name);
CREATE INDEX orders_by_customer ON orders(customer_id);

-- What each order line is worth, with the names a reader wants to see.
CREATE VIEW order_lines AS
SELECT o.id AS order_id, c.name AS customer, p.name AS product, i.quantity, i.price,
       i.quantity * i.price AS amount
FROM order_items i
JOIN orders o ON o.id = i.order_id
JOIN customers c ON c.id = o.customer_id
JOIN products p ON p.id = i.product_id;

-- An order's total follows its lines.
CREATE TRIGGER order_items_total AFTER INSERT ON order_items
BEGIN
  UPDATE orders SET total = total + NEW.quantity * NEW.price WHERE id = NEW.order_id;
END;

INSERT INTO customers (id, name, city, email) VALUES
  (1, 'Ada Lindqvist', 'Uppsala', 'ada@example.com'),
  (2, 'Bruno Ferreira', 'Porto', 'bruno@example.com'),
  (3, 'Chiara Russo', 'Bologna', 'chiara@example.com'),
  (4, 'Dmitri Volkov', 'Tallinn', NULL);

INSERT INTO categories (id, name) VALUES (1, 'Tools'), (2, 'Garden'), (3, 'Kitchen');

INSERT INTO products (id, category_id, name, price, in_stock, picture) VALUES
  (1, 1, 'Red box', 12.5, 40,
   x'89504E470D0A1A0A0000000D4948445200000010000000100802000000909168360000001E4944415478DA63F84F22602053C3090D0D826854C3A8066234D030B5020032BEEC405F6F43F10000000049454E44AE426082'),
  (2, 2, 'Green ball', 3.2, 150,
   x'89504E470D0A1A0A0000000D494844520000001000000010080200000090916836000000354944415478DA63F84F2260A082068D053670444003B2525CDA1808AA46D343AE06FCAA91F50C5E0DB40F2572228E9CA44193D40A00439F202F8BABE60E0000000049454E44AE426082'),
  (3, 3, 'Striped towel', 7.95, 0,
   x'89504E470D0A1A0A0000000D4948445200000010000000100802000000909168360000001C4944415478DA63D0703B0147CF9EFD82235CE20CA31A46350C5F0D001688FE1095156BF20000000049454E44AE426082'),
  (4, 1, 'Cross wrench', 24.0, 12,
   x'89504E470D0A1A0A0000000D494844520000001000000010080200000090916836000000214944415478DA63F88F013EF488C011A62CC388D4802C4D0C1A8C1A46639A080D007C215D6FDBCB3B100000000049454E44AE426082'),
  (5, 3, 'Plain spoon', 1.1, 300, NULL);

INSERT INTO orders (id, customer_id, ordered_at) VALUES
  (1, 1, '2026-03-02 09:15:00'),
  (2, 2, '2026-03-05 16:40:00'),
  (3, 1, '2026-04-11 11:05:00'),
  (4, 3, '2026-05-20 18:30:00');

INSERT INTO order_items (order_id, product_id, quantity, price) VALUES
  (1, 1, 2, 12.5), (1, 5, 6, 1.1),
  (2, 2, 10, 3.2),
  (3, 3, 1, 7.95), (3, 4, 1, 24.0),
  (4, 1, 1, 12.5), (4, 2, 3, 3.2), (4, 5, 12, 1.1);

COMMIT;
