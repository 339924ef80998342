-- Company book: the core tables every shop needs from its first day.
-- Amounts are paise, quantities milli-units, rates basis points; dates are
-- 'YYYY-MM-DD' text and timestamps UTC ISO-8601 text with milliseconds.
-- Checks of allowed values are written as "x = 'a' OR x = 'b'": SQLite builds
-- a temporary table for "x IN ('a', 'b')" on every insert, which cost about
-- a fifth of the time of saving a bill.

-- The shop this book belongs to; a book holds exactly one, always id 1.
CREATE TABLE company (
    id          INTEGER PRIMARY KEY CHECK (id = 1),
    name        TEXT NOT NULL,
    name_local  TEXT,
    legal_name  TEXT,
    gstin       TEXT,
    gst_scheme  TEXT NOT NULL DEFAULT 'regular' CHECK (gst_scheme = 'regular' OR gst_scheme = 'composition' OR gst_scheme = 'unregistered'),
    pan         TEXT,
    state_code  TEXT NOT NULL,
    address     TEXT,
    city        TEXT,
    district    TEXT,
    pincode     TEXT,
    phone       TEXT,
    email       TEXT,
    shop_type   TEXT,
    also_sells  TEXT NOT NULL DEFAULT '[]',
    upi_qr      TEXT,
    upi_id      TEXT,
    books_begin TEXT NOT NULL,
    is_practice INTEGER NOT NULL DEFAULT 0,
    created_at  TEXT NOT NULL,
    updated_at  TEXT NOT NULL
);

-- April-to-March years; bill numbers restart in each and a closed year refuses postings.
CREATE TABLE financial_years (
    id         INTEGER PRIMARY KEY,
    label      TEXT NOT NULL UNIQUE,
    start_date TEXT NOT NULL,
    end_date   TEXT NOT NULL,
    is_current INTEGER NOT NULL DEFAULT 0,
    is_locked  INTEGER NOT NULL DEFAULT 0,
    closed_at  TEXT
);

-- Tree of account groups; the nature of the top group decides where a ledger lands in the books.
CREATE TABLE ledger_groups (
    id                   INTEGER PRIMARY KEY,
    code                 TEXT UNIQUE,
    name                 TEXT NOT NULL,
    name_hi              TEXT,
    parent_id            INTEGER REFERENCES ledger_groups(id),
    nature               TEXT NOT NULL CHECK (nature = 'asset' OR nature = 'liability' OR nature = 'income' OR nature = 'expense'),
    affects_gross_profit INTEGER NOT NULL DEFAULT 0,
    is_system            INTEGER NOT NULL DEFAULT 0,
    sort                 INTEGER NOT NULL DEFAULT 0,
    deleted_at           TEXT
);

-- Accounts that entries post to; codes name the ones the program itself posts to.
CREATE TABLE ledgers (
    id              INTEGER PRIMARY KEY,
    code            TEXT UNIQUE,
    name            TEXT NOT NULL,
    name_local      TEXT,
    group_id        INTEGER NOT NULL REFERENCES ledger_groups(id),
    opening_balance INTEGER NOT NULL DEFAULT 0,
    is_system       INTEGER NOT NULL DEFAULT 0,
    gst_kind        TEXT CHECK (gst_kind = 'cgst' OR gst_kind = 'sgst' OR gst_kind = 'igst' OR gst_kind = 'cess'),
    gst_direction   TEXT CHECK (gst_direction = 'output' OR gst_direction = 'input'),
    bank_name       TEXT,
    bank_account_no TEXT,
    ifsc            TEXT,
    narration       TEXT,
    deleted_at      TEXT,
    created_at      TEXT NOT NULL
);

CREATE INDEX ledgers_group ON ledgers(group_id);

-- Free grouping of parties, only for filtering the khata list.
CREATE TABLE party_groups (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE,
    name_local TEXT
);

-- Rate lists chosen per party, such as a hotel or wholesale rate.
CREATE TABLE price_lists (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    kind       TEXT NOT NULL DEFAULT 'sale' CHECK (kind = 'sale' OR kind = 'purchase'),
    deleted_at TEXT
);

-- Customers and suppliers; what they owe lives in their own ledger, not here.
CREATE TABLE parties (
    id             INTEGER PRIMARY KEY,
    ledger_id      INTEGER NOT NULL UNIQUE REFERENCES ledgers(id),
    kind           TEXT NOT NULL CHECK (kind = 'customer' OR kind = 'supplier' OR kind = 'both'),
    name           TEXT NOT NULL,
    name_local     TEXT,
    phone          TEXT,
    alt_phone      TEXT,
    email          TEXT,
    gstin          TEXT,
    pan            TEXT,
    state_code     TEXT,
    credit_limit   INTEGER,
    credit_days    INTEGER,
    price_list_id  INTEGER REFERENCES price_lists(id),
    group_id       INTEGER REFERENCES party_groups(id),
    loyalty_points INTEGER NOT NULL DEFAULT 0,
    birthday       TEXT,
    anniversary    TEXT,
    notes          TEXT,
    use_count      INTEGER NOT NULL DEFAULT 0,
    last_used_at   TEXT,
    deleted_at     TEXT,
    created_at     TEXT NOT NULL,
    updated_at     TEXT NOT NULL
);

CREATE INDEX parties_name ON parties(name);
CREATE INDEX parties_phone ON parties(phone);

-- Addresses of a party; the default one prints on bills.
CREATE TABLE party_addresses (
    id          INTEGER PRIMARY KEY,
    party_id    INTEGER NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
    label       TEXT,
    line1       TEXT,
    line2       TEXT,
    city        TEXT,
    district    TEXT,
    state_code  TEXT,
    pincode     TEXT,
    is_default  INTEGER NOT NULL DEFAULT 0,
    is_shipping INTEGER NOT NULL DEFAULT 0
);

-- Every change of a party's loyalty points, so the current figure can be explained.
CREATE TABLE loyalty_transactions (
    id         INTEGER PRIMARY KEY,
    party_id   INTEGER NOT NULL REFERENCES parties(id),
    voucher_id INTEGER REFERENCES vouchers(id),
    points     INTEGER NOT NULL,
    note       TEXT,
    created_at TEXT NOT NULL
);

-- Units of measure; the same thirteen rows in every book.
CREATE TABLE units (
    id       INTEGER PRIMARY KEY,
    code     TEXT NOT NULL UNIQUE,
    name     TEXT NOT NULL,
    name_hi  TEXT,
    decimals INTEGER NOT NULL DEFAULT 0,
    uqc      TEXT
);

-- Item categories; a flat list in practice, though a parent may be set.
CREATE TABLE item_categories (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    name_local TEXT,
    parent_id  INTEGER REFERENCES item_categories(id),
    deleted_at TEXT
);

-- Places that hold stock; movements without a godown count in the default one.
CREATE TABLE godowns (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    name_local TEXT,
    is_default INTEGER NOT NULL DEFAULT 0,
    deleted_at TEXT
);

-- Goods and services the shop sells or buys; stock is never stored here, only the opening figure.
CREATE TABLE items (
    id              INTEGER PRIMARY KEY,
    kind            TEXT NOT NULL DEFAULT 'goods' CHECK (kind = 'goods' OR kind = 'service'),
    name            TEXT NOT NULL,
    name_local      TEXT,
    aliases         TEXT,
    sku             TEXT,
    barcode         TEXT,
    hsn             TEXT,
    category_id     INTEGER REFERENCES item_categories(id),
    unit_id         INTEGER NOT NULL REFERENCES units(id),
    gst_rate        INTEGER NOT NULL DEFAULT 0,
    cess_rate       INTEGER NOT NULL DEFAULT 0,
    price_inclusive INTEGER NOT NULL DEFAULT 1,
    sale_rate       INTEGER NOT NULL DEFAULT 0,
    purchase_rate   INTEGER NOT NULL DEFAULT 0,
    mrp             INTEGER,
    min_stock       INTEGER NOT NULL DEFAULT 0,
    opening_stock   INTEGER NOT NULL DEFAULT 0,
    opening_value   INTEGER NOT NULL DEFAULT 0,
    track_batches   INTEGER NOT NULL DEFAULT 0,
    track_serials   INTEGER NOT NULL DEFAULT 0,
    parent_item_id  INTEGER REFERENCES items(id),
    variant_attrs   TEXT,
    daily_rate      INTEGER NOT NULL DEFAULT 0,
    use_count       INTEGER NOT NULL DEFAULT 0,
    last_used_at    TEXT,
    deleted_at      TEXT,
    created_at      TEXT NOT NULL,
    updated_at      TEXT NOT NULL
);

CREATE INDEX items_name ON items(name);
-- A barcode may be reused once the item holding it is in the trash.
CREATE UNIQUE INDEX items_barcode ON items(barcode) WHERE barcode IS NOT NULL AND deleted_at IS NULL;
CREATE INDEX items_parent ON items(parent_item_id);

-- Second units of an item, shown to people only; nothing converts quantities with them.
CREATE TABLE unit_conversions (
    id           INTEGER PRIMARY KEY,
    item_id      INTEGER REFERENCES items(id) ON DELETE CASCADE,
    from_unit_id INTEGER NOT NULL REFERENCES units(id),
    to_unit_id   INTEGER NOT NULL REFERENCES units(id),
    factor       INTEGER NOT NULL CHECK (factor > 0)
);

-- Batches of batch-tracked items, so the ones expiring first are sold first.
CREATE TABLE item_batches (
    id            INTEGER PRIMARY KEY,
    item_id       INTEGER NOT NULL REFERENCES items(id),
    batch_no      TEXT NOT NULL,
    mfg_date      TEXT,
    expiry_date   TEXT,
    mrp           INTEGER,
    purchase_rate INTEGER,
    created_at    TEXT NOT NULL,
    UNIQUE (item_id, batch_no)
);

CREATE INDEX item_batches_expiry ON item_batches(expiry_date);

-- An item's rate in a rate list; a missing row means the normal selling rate.
CREATE TABLE price_list_items (
    price_list_id INTEGER NOT NULL REFERENCES price_lists(id) ON DELETE CASCADE,
    item_id       INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,
    rate          INTEGER NOT NULL,
    PRIMARY KEY (price_list_id, item_id)
);

-- Today's rate of goods whose price moves every day; one per item per day.
CREATE TABLE daily_rates (
    id         INTEGER PRIMARY KEY,
    item_id    INTEGER NOT NULL REFERENCES items(id),
    date       TEXT NOT NULL,
    rate       INTEGER NOT NULL,
    set_by     INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL,
    UNIQUE (item_id, date)
);

-- Numbering series per voucher type and year; taken inside the saving transaction so numbers stay gap-free.
CREATE TABLE voucher_series (
    id           INTEGER PRIMARY KEY,
    voucher_type TEXT NOT NULL,
    fy_id        INTEGER NOT NULL REFERENCES financial_years(id),
    prefix       TEXT NOT NULL DEFAULT '',
    pad          INTEGER NOT NULL DEFAULT 0,
    format       TEXT NOT NULL DEFAULT '{prefix}{seq}',
    next_seq     INTEGER NOT NULL DEFAULT 1,
    is_default   INTEGER NOT NULL DEFAULT 1,
    UNIQUE (voucher_type, fy_id, prefix)
);

-- People who sign in by PIN; only the salted hash of a PIN is ever stored.
CREATE TABLE users (
    id                  INTEGER PRIMARY KEY,
    name                TEXT NOT NULL,
    role                TEXT NOT NULL CHECK (role = 'owner' OR role = 'staff' OR role = 'ca'),
    pin_hash            TEXT NOT NULL,
    pin_salt            TEXT NOT NULL,
    is_active           INTEGER NOT NULL DEFAULT 1,
    can_switch_detailed INTEGER NOT NULL DEFAULT 0,
    last_login_at       TEXT,
    created_at          TEXT NOT NULL
);

-- The book's one PIN throttle: wrong PINs in a row, from any PIN pad, and
-- when the next try may be made. Kept in the book so that restarting the
-- program does not hand out fresh guesses. At most one row.
CREATE TABLE pin_throttle (
    id         INTEGER PRIMARY KEY CHECK (id = 1),
    misses     INTEGER NOT NULL DEFAULT 0,
    wait_until TEXT
);

-- Record of each role's default rights as the book was set up; checks use the built-in table.
CREATE TABLE role_permissions (
    role       TEXT NOT NULL,
    permission TEXT NOT NULL,
    PRIMARY KEY (role, permission)
);

-- Every business document; written only by the posting engine, never deleted, only cancelled or trashed.
CREATE TABLE vouchers (
    id                   INTEGER PRIMARY KEY,
    type                 TEXT NOT NULL CHECK (type = 'quotation' OR type = 'proforma' OR type = 'sales_order' OR type = 'delivery_challan' OR type = 'sale' OR type = 'credit_note' OR type = 'debit_note' OR type = 'purchase' OR type = 'receipt' OR type = 'payment' OR type = 'contra' OR type = 'journal' OR type = 'stock_journal' OR type = 'physical_stock'),
    fy_id                INTEGER NOT NULL REFERENCES financial_years(id),
    series_id            INTEGER REFERENCES voucher_series(id),
    number               TEXT NOT NULL,
    seq                  INTEGER NOT NULL,
    date                 TEXT NOT NULL,
    party_id             INTEGER REFERENCES parties(id),
    party_name           TEXT,
    party_gstin          TEXT,
    place_of_supply      TEXT,
    is_inter_state       INTEGER NOT NULL DEFAULT 0,
    price_inclusive      INTEGER NOT NULL DEFAULT 1,
    gross                INTEGER NOT NULL DEFAULT 0,
    discount             INTEGER NOT NULL DEFAULT 0,
    taxable              INTEGER NOT NULL DEFAULT 0,
    cgst                 INTEGER NOT NULL DEFAULT 0,
    sgst                 INTEGER NOT NULL DEFAULT 0,
    igst                 INTEGER NOT NULL DEFAULT 0,
    cess                 INTEGER NOT NULL DEFAULT 0,
    round_off            INTEGER NOT NULL DEFAULT 0,
    total                INTEGER NOT NULL DEFAULT 0,
    paid                 INTEGER NOT NULL DEFAULT 0,
    payment_mode         TEXT CHECK (payment_mode = 'cash' OR payment_mode = 'upi' OR payment_mode = 'card' OR payment_mode = 'cheque' OR payment_mode = 'bank' OR payment_mode = 'credit' OR payment_mode = 'split'),
    status               TEXT NOT NULL DEFAULT 'active' CHECK (status = 'active' OR status = 'cancelled' OR status = 'converted'),
    cancel_reason        TEXT,
    reference_voucher_id INTEGER REFERENCES vouchers(id),
    ref_no               TEXT,
    ref_date             TEXT,
    narration            TEXT,
    salesperson_id       INTEGER REFERENCES users(id),
    version              INTEGER NOT NULL DEFAULT 1,
    created_by           INTEGER REFERENCES users(id),
    created_at           TEXT NOT NULL,
    updated_at           TEXT NOT NULL,
    deleted_at           TEXT,
    UNIQUE (type, fy_id, number)
);

CREATE INDEX vouchers_date ON vouchers(date);
CREATE INDEX vouchers_party ON vouchers(party_id, date);
CREATE INDEX vouchers_type_date ON vouchers(type, date);

-- Lines of a voucher with the figures the tax engine gave; rewritten on every edit.
CREATE TABLE voucher_lines (
    id            INTEGER PRIMARY KEY,
    voucher_id    INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    line_no       INTEGER NOT NULL,
    item_id       INTEGER REFERENCES items(id),
    ledger_id     INTEGER REFERENCES ledgers(id),
    description   TEXT,
    hsn           TEXT,
    qty           INTEGER NOT NULL DEFAULT 0,
    free_qty      INTEGER NOT NULL DEFAULT 0,
    unit_id       INTEGER REFERENCES units(id),
    rate          INTEGER NOT NULL DEFAULT 0,
    discount_rate INTEGER NOT NULL DEFAULT 0,
    discount      INTEGER NOT NULL DEFAULT 0,
    gross         INTEGER NOT NULL DEFAULT 0,
    taxable       INTEGER NOT NULL DEFAULT 0,
    cgst          INTEGER NOT NULL DEFAULT 0,
    sgst          INTEGER NOT NULL DEFAULT 0,
    igst          INTEGER NOT NULL DEFAULT 0,
    cess          INTEGER NOT NULL DEFAULT 0,
    total         INTEGER NOT NULL DEFAULT 0,
    gst_rate      INTEGER NOT NULL DEFAULT 0,
    cess_rate     INTEGER NOT NULL DEFAULT 0, -- kept so edits and returns re-price with the rate the bill used, not today's item rate
    cost_rate     INTEGER,
    batch_id      INTEGER REFERENCES item_batches(id),
    godown_id     INTEGER REFERENCES godowns(id),
    serials       TEXT
);

CREATE INDEX voucher_lines_voucher ON voucher_lines(voucher_id);
CREATE INDEX voucher_lines_item ON voucher_lines(item_id);

-- Double-entry postings: debit positive, credit negative; a posted voucher's entries sum to zero.
CREATE TABLE ledger_entries (
    id         INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    ledger_id  INTEGER NOT NULL REFERENCES ledgers(id),
    amount     INTEGER NOT NULL,
    date       TEXT NOT NULL,
    fy_id      INTEGER NOT NULL REFERENCES financial_years(id),
    line_no    INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX ledger_entries_ledger ON ledger_entries(ledger_id, date);
CREATE INDEX ledger_entries_voucher ON ledger_entries(voucher_id);

-- Money settled on the voucher itself, one row per mode.
CREATE TABLE voucher_payments (
    id         INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    mode       TEXT NOT NULL CHECK (mode = 'cash' OR mode = 'upi' OR mode = 'card' OR mode = 'cheque' OR mode = 'bank'),
    ledger_id  INTEGER NOT NULL REFERENCES ledgers(id),
    amount     INTEGER NOT NULL,
    cheque_id  INTEGER REFERENCES cheques(id),
    reference  TEXT
);

-- Every load, edit and cancel of a voucher reads or clears its payments by voucher.
CREATE INDEX voucher_payments_voucher ON voucher_payments(voucher_id);

-- Signed stock changes; an item's stock is its opening stock plus these, never a stored total.
CREATE TABLE stock_movements (
    id              INTEGER PRIMARY KEY,
    item_id         INTEGER NOT NULL REFERENCES items(id),
    godown_id       INTEGER REFERENCES godowns(id),
    batch_id        INTEGER REFERENCES item_batches(id),
    voucher_id      INTEGER REFERENCES vouchers(id) ON DELETE CASCADE,
    voucher_line_id INTEGER REFERENCES voucher_lines(id) ON DELETE CASCADE,
    date            TEXT NOT NULL,
    qty             INTEGER NOT NULL,
    rate            INTEGER NOT NULL DEFAULT 0,
    kind            TEXT NOT NULL CHECK (kind = 'opening' OR kind = 'sale' OR kind = 'purchase' OR kind = 'sale_return' OR kind = 'purchase_return' OR kind = 'challan' OR kind = 'transfer_in' OR kind = 'transfer_out' OR kind = 'adjust')
);

CREATE INDEX stock_movements_item ON stock_movements(item_id, date);
CREATE INDEX stock_movements_voucher ON stock_movements(voucher_id);

-- Stock per item and godown (0 for movements without one, which count in the
-- default godown), kept by the triggers below in the same transaction as the
-- movement, so a list of 20,000 items reads one row per item and godown
-- instead of summing every movement of every year.
CREATE TABLE stock_totals (
    item_id   INTEGER NOT NULL,
    godown_id INTEGER NOT NULL,
    qty       INTEGER NOT NULL,
    PRIMARY KEY (item_id, godown_id)
) WITHOUT ROWID;

CREATE TRIGGER stock_totals_insert AFTER INSERT ON stock_movements
BEGIN
    INSERT INTO stock_totals (item_id, godown_id, qty) VALUES (NEW.item_id, coalesce(NEW.godown_id, 0), NEW.qty)
    ON CONFLICT (item_id, godown_id) DO UPDATE SET qty = qty + excluded.qty;
END;

CREATE TRIGGER stock_totals_delete AFTER DELETE ON stock_movements
BEGIN
    UPDATE stock_totals SET qty = qty - OLD.qty WHERE item_id = OLD.item_id AND godown_id = coalesce(OLD.godown_id, 0);
END;

CREATE TRIGGER stock_totals_update AFTER UPDATE OF item_id, godown_id, qty ON stock_movements
BEGIN
    UPDATE stock_totals SET qty = qty - OLD.qty WHERE item_id = OLD.item_id AND godown_id = coalesce(OLD.godown_id, 0);
    INSERT INTO stock_totals (item_id, godown_id, qty) VALUES (NEW.item_id, coalesce(NEW.godown_id, 0), NEW.qty)
    ON CONFLICT (item_id, godown_id) DO UPDATE SET qty = qty + excluded.qty;
END;

-- Serial and IMEI numbers of items, and the bill lines that brought them in and took them out.
CREATE TABLE item_serials (
    id             INTEGER PRIMARY KEY,
    item_id        INTEGER NOT NULL REFERENCES items(id),
    serial         TEXT NOT NULL,
    status         TEXT NOT NULL DEFAULT 'in_stock' CHECK (status = 'in_stock' OR status = 'sold' OR status = 'returned' OR status = 'damaged'),
    in_line_id     INTEGER REFERENCES voucher_lines(id) ON DELETE SET NULL, -- edit and restore rewrite voucher lines; the serial must outlive them
    out_line_id    INTEGER REFERENCES voucher_lines(id) ON DELETE SET NULL, -- likewise for the sale line that took it out
    warranty_until TEXT,
    UNIQUE (item_id, serial)
);

-- The previous state of a voucher before each edit or cancel, so it can be restored.
CREATE TABLE voucher_versions (
    id         INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    version    INTEGER NOT NULL,
    snapshot   TEXT NOT NULL,
    changes    TEXT NOT NULL DEFAULT '[]',
    reason     TEXT,
    changed_by INTEGER REFERENCES users(id),
    changed_at TEXT NOT NULL,
    UNIQUE (voucher_id, version)
);

-- Cheques taken or given, followed until they clear or bounce.
CREATE TABLE cheques (
    id                INTEGER PRIMARY KEY,
    direction         TEXT NOT NULL CHECK (direction = 'received' OR direction = 'issued'),
    party_id          INTEGER REFERENCES parties(id),
    voucher_id        INTEGER REFERENCES vouchers(id),
    number            TEXT NOT NULL,
    bank_name         TEXT,
    amount            INTEGER NOT NULL,
    cheque_date       TEXT NOT NULL,
    deposit_date      TEXT,
    status            TEXT NOT NULL DEFAULT 'pending' CHECK (status = 'pending' OR status = 'deposited' OR status = 'cleared' OR status = 'bounced' OR status = 'cancelled'),
    bank_ledger_id    INTEGER REFERENCES ledgers(id),
    cleared_on        TEXT,
    bounce_voucher_id INTEGER REFERENCES vouchers(id),
    notes             TEXT,
    created_at        TEXT NOT NULL,
    updated_at        TEXT NOT NULL
);

CREATE INDEX cheques_date ON cheques(status, cheque_date);

-- One bank statement file brought in for a bank ledger.
CREATE TABLE bank_statement_imports (
    id             INTEGER PRIMARY KEY,
    bank_ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    file_name      TEXT,
    from_date      TEXT,
    to_date        TEXT,
    imported_at    TEXT NOT NULL
);

-- Statement lines and the bank-ledger entry each was matched with.
CREATE TABLE bank_statement_lines (
    id                 INTEGER PRIMARY KEY,
    import_id          INTEGER NOT NULL REFERENCES bank_statement_imports(id) ON DELETE CASCADE,
    bank_ledger_id     INTEGER NOT NULL REFERENCES ledgers(id),
    date               TEXT NOT NULL,
    description        TEXT,
    reference          TEXT,
    debit              INTEGER NOT NULL DEFAULT 0,
    credit             INTEGER NOT NULL DEFAULT 0,
    balance            INTEGER,
    status             TEXT NOT NULL DEFAULT 'unmatched' CHECK (status = 'unmatched' OR status = 'matched' OR status = 'ignored'),
    matched_entry_id   INTEGER REFERENCES ledger_entries(id) ON DELETE SET NULL, -- cancelling or editing the voucher deletes its entries; the line keeps its voucher
    matched_voucher_id INTEGER REFERENCES vouchers(id)
);

CREATE INDEX bank_statement_lines_status ON bank_statement_lines(bank_ledger_id, status);

-- The cash drawer count at day close; one row per day, counting again replaces it.
CREATE TABLE cash_closings (
    id            INTEGER PRIMARY KEY,
    date          TEXT NOT NULL UNIQUE,
    expected      INTEGER NOT NULL,
    counted       INTEGER NOT NULL,
    difference    INTEGER NOT NULL,
    denominations TEXT,
    note          TEXT,
    backup_id     INTEGER REFERENCES backups(id),
    closed_by     INTEGER REFERENCES users(id),
    closed_at     TEXT NOT NULL
);

-- Working copies of open screens, written as the user types so nothing is lost.
CREATE TABLE drafts (
    key        TEXT NOT NULL PRIMARY KEY,
    kind       TEXT NOT NULL,
    route      TEXT,
    label      TEXT,
    payload    TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Bills parked in the footer while the cashier serves someone else.
CREATE TABLE held_bills (
    id         INTEGER PRIMARY KEY,
    draft_key  TEXT NOT NULL UNIQUE,
    label      TEXT,
    party_name TEXT,
    total      INTEGER NOT NULL DEFAULT 0,
    route      TEXT NOT NULL,
    created_at TEXT NOT NULL
);

-- Deleted records waiting 30 days to be brought back; the records themselves are only marked deleted.
CREATE TABLE trash (
    id          INTEGER PRIMARY KEY,
    entity      TEXT NOT NULL,
    entity_id   INTEGER NOT NULL,
    label       TEXT NOT NULL,
    payload     TEXT,
    deleted_by  INTEGER REFERENCES users(id),
    deleted_at  TEXT NOT NULL,
    purge_after TEXT NOT NULL
);

CREATE INDEX trash_entity ON trash(entity, entity_id);

-- Who changed what and when.
CREATE TABLE activity_log (
    id        INTEGER PRIMARY KEY,
    at        TEXT NOT NULL,
    user_id   INTEGER REFERENCES users(id),
    action    TEXT NOT NULL,
    entity    TEXT,
    entity_id INTEGER,
    summary   TEXT,
    details   TEXT
);

CREATE INDEX activity_log_at ON activity_log(at);

-- Company settings as JSON values; a missing row means the built-in default.
CREATE TABLE settings (
    key        TEXT NOT NULL PRIMARY KEY,
    value      TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Optional screens the shop has turned on.
CREATE TABLE feature_switches (
    code       TEXT NOT NULL PRIMARY KEY,
    key        TEXT NOT NULL UNIQUE,
    enabled    INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL
);

-- Copies taken of this book; the newest good one tells the shop how safe it is.
CREATE TABLE backups (
    id         INTEGER PRIMARY KEY,
    at         TEXT NOT NULL,
    kind       TEXT NOT NULL CHECK (kind = 'auto' OR kind = 'manual' OR kind = 'close' OR kind = 'before_restore' OR kind = 'day_close'),
    path       TEXT,
    size_bytes INTEGER,
    status     TEXT NOT NULL CHECK (status = 'ok' OR status = 'failed'),
    error      TEXT
);

-- Covering indexes for the books of account, so their grouped sums read indexes instead of whole tables.
CREATE INDEX ledger_entries_books ON ledger_entries(ledger_id, date, amount);
CREATE INDEX stock_movements_books ON stock_movements(item_id, date, qty);
CREATE INDEX vouchers_books ON vouchers(type, status, date);
CREATE INDEX voucher_lines_cost ON voucher_lines(voucher_id, item_id, qty, free_qty, taxable, cgst, sgst, igst, cess);
