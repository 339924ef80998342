-- Company book: restaurant floor, table orders and kitchen tickets.

-- Parts of the floor, such as Hall or Parcel.
CREATE TABLE restaurant_areas (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    sort       INTEGER NOT NULL DEFAULT 0,
    deleted_at TEXT,
    created_at TEXT NOT NULL
);

-- Tables of an area.
CREATE TABLE restaurant_tables (
    id         INTEGER PRIMARY KEY,
    area_id    INTEGER NOT NULL REFERENCES restaurant_areas(id),
    name       TEXT NOT NULL,
    sort       INTEGER NOT NULL DEFAULT 0,
    deleted_at TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX restaurant_tables_area ON restaurant_tables(area_id, sort);

-- A bill being run up on a table; it becomes a sale voucher only when paid.
CREATE TABLE table_orders (
    id         INTEGER PRIMARY KEY,
    table_id   INTEGER NOT NULL REFERENCES restaurant_tables(id),
    part       INTEGER NOT NULL DEFAULT 1,
    status     TEXT NOT NULL CHECK (status = 'open' OR status = 'billed' OR status = 'paid' OR status = 'merged' OR status = 'cancelled'),
    waiter     TEXT,
    settle     TEXT NOT NULL DEFAULT '{}',
    voucher_id INTEGER REFERENCES vouchers(id),
    opened_at  TEXT NOT NULL,
    billed_at  TEXT,
    closed_at  TEXT,
    updated_at TEXT NOT NULL
);

CREATE INDEX table_orders_live ON table_orders(status, table_id);

-- Dishes on a table order, with how much of each the kitchen has already been told.
CREATE TABLE table_order_lines (
    id            INTEGER PRIMARY KEY,
    order_id      INTEGER NOT NULL REFERENCES table_orders(id) ON DELETE CASCADE,
    line_key      TEXT NOT NULL,
    sort          INTEGER NOT NULL DEFAULT 0,
    item_id       INTEGER REFERENCES items(id),
    name          TEXT NOT NULL,
    name_local    TEXT,
    unit          TEXT NOT NULL DEFAULT 'pcs',
    unit_decimals INTEGER NOT NULL DEFAULT 0,
    hsn           TEXT,
    qty           INTEGER NOT NULL,
    sent_qty      INTEGER NOT NULL DEFAULT 0,
    rate          INTEGER NOT NULL,
    gst_rate      INTEGER NOT NULL DEFAULT 0,
    cess_rate     INTEGER NOT NULL DEFAULT 0,
    cost_rate     INTEGER,
    note          TEXT NOT NULL DEFAULT '',
    UNIQUE (order_id, line_key)
);

-- Kitchen order tickets, numbered afresh each day.
CREATE TABLE kots (
    id         INTEGER PRIMARY KEY,
    day        TEXT NOT NULL,
    number     INTEGER NOT NULL,
    order_id   INTEGER NOT NULL REFERENCES table_orders(id),
    kind       TEXT NOT NULL CHECK (kind = 'new' OR kind = 'cancel'),
    table_name TEXT NOT NULL,
    waiter     TEXT,
    status     TEXT NOT NULL DEFAULT 'open' CHECK (status = 'open' OR status = 'ready'),
    created_at TEXT NOT NULL,
    ready_at   TEXT,
    UNIQUE (day, number)
);

CREATE INDEX kots_open ON kots(status, created_at);
CREATE INDEX kots_order ON kots(order_id);

-- What a ticket tells the kitchen to cook or to stop cooking.
CREATE TABLE kot_lines (
    id         INTEGER PRIMARY KEY,
    kot_id     INTEGER NOT NULL REFERENCES kots(id) ON DELETE CASCADE,
    line_key   TEXT NOT NULL,
    name       TEXT NOT NULL,
    name_local TEXT,
    qty        INTEGER NOT NULL,
    unit       TEXT NOT NULL DEFAULT 'pcs',
    note       TEXT NOT NULL DEFAULT ''
);

CREATE INDEX kot_lines_kot ON kot_lines(kot_id);

-- Books set up before the restaurant screens get their switch here, on only for restaurants; a missing
-- shop type counts as not a restaurant. A book without its company row is still being created and gets
-- every switch from company setup, so it is left alone (a row here would collide with that insert).
INSERT INTO feature_switches (code, key, enabled, updated_at)
SELECT 'SW-22',
       'restaurant_tables',
       CASE WHEN company.shop_type = 'restaurant' THEN 1 ELSE 0 END,
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
FROM company
WHERE company.id = 1
  AND NOT EXISTS (
      SELECT 1
      FROM feature_switches
      WHERE key = 'restaurant_tables'
         OR code = 'SW-22'
  );
