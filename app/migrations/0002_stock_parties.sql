-- Company book: offers, recipes, warranty claims and dues reminders.

-- Discounts, free goods and coupons that the bill applies by itself when their conditions hold.
CREATE TABLE offers (
    id           INTEGER PRIMARY KEY,
    name         TEXT NOT NULL,
    kind         TEXT NOT NULL CHECK (kind = 'percent' OR kind = 'flat' OR kind = 'free_item'),
    value        INTEGER NOT NULL DEFAULT 0,
    item_id      INTEGER REFERENCES items(id),
    category_id  INTEGER REFERENCES item_categories(id),
    free_item_id INTEGER REFERENCES items(id),
    min_qty      INTEGER NOT NULL DEFAULT 0,
    min_bill     INTEGER NOT NULL DEFAULT 0,
    coupon_code  TEXT,
    starts_on    TEXT,
    ends_on      TEXT,
    is_active    INTEGER NOT NULL DEFAULT 1,
    deleted_at   TEXT,
    created_at   TEXT NOT NULL,
    updated_at   TEXT NOT NULL
);

-- A coupon code may be reused once the offer holding it is deleted.
CREATE UNIQUE INDEX offers_coupon ON offers(coupon_code) WHERE coupon_code IS NOT NULL AND deleted_at IS NULL;

-- Recipe of an item the shop makes from other items; one per item.
CREATE TABLE boms (
    id         INTEGER PRIMARY KEY,
    item_id    INTEGER NOT NULL UNIQUE REFERENCES items(id),
    output_qty INTEGER NOT NULL DEFAULT 1000 CHECK (output_qty > 0),
    notes      TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Parts one batch of a recipe uses.
CREATE TABLE bom_lines (
    bom_id  INTEGER NOT NULL REFERENCES boms(id) ON DELETE CASCADE,
    item_id INTEGER NOT NULL REFERENCES items(id),
    qty     INTEGER NOT NULL CHECK (qty > 0),
    PRIMARY KEY (bom_id, item_id)
);

-- Goods taken back for repair or replacement, followed until they go back to the customer.
CREATE TABLE warranty_claims (
    id            INTEGER PRIMARY KEY,
    item_id       INTEGER REFERENCES items(id),
    item_name     TEXT NOT NULL,
    serial        TEXT,
    party_id      INTEGER REFERENCES parties(id),
    customer_name TEXT,
    phone         TEXT,
    issue         TEXT,
    status        TEXT NOT NULL DEFAULT 'open' CHECK (status = 'open' OR status = 'sent' OR status = 'back' OR status = 'closed'),
    sent_on       TEXT,
    back_on       TEXT,
    closed_on     TEXT,
    notes         TEXT,
    deleted_at    TEXT,
    created_at    TEXT NOT NULL,
    updated_at    TEXT NOT NULL
);

CREATE INDEX warranty_claims_status ON warranty_claims(status);

-- Days a customer was reminded to pay, and what was due then.
CREATE TABLE dues_reminders (
    id         INTEGER PRIMARY KEY,
    party_id   INTEGER NOT NULL REFERENCES parties(id),
    date       TEXT NOT NULL,
    amount     INTEGER NOT NULL DEFAULT 0,
    note       TEXT,
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL
);

CREATE INDEX dues_reminders_party ON dues_reminders(party_id, date);
