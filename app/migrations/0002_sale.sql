-- Company book: what a sale document carries beside its voucher.

-- Follow-up facts of a sale document (fields, commission, delivery, stage, repeat), kept off the posted voucher.
CREATE TABLE sale_bill_extras (
    voucher_id        INTEGER PRIMARY KEY REFERENCES vouchers(id) ON DELETE CASCADE,
    custom_fields     TEXT NOT NULL DEFAULT '{}',
    commission_name   TEXT,
    commission_amount INTEGER NOT NULL DEFAULT 0,
    delivery_status   TEXT CHECK (delivery_status = 'pending' OR delivery_status = 'out' OR delivery_status = 'delivered'),
    delivery_address  TEXT,
    delivery_vehicle  TEXT,
    delivered_at      TEXT,
    order_stage       TEXT CHECK (order_stage = 'new' OR order_stage = 'packing' OR order_stage = 'ready' OR order_stage = 'done'),
    repeat_every      TEXT CHECK (repeat_every = 'week' OR repeat_every = 'month'),
    repeat_day        INTEGER,
    repeat_next       TEXT,
    updated_at        TEXT NOT NULL
);

CREATE INDEX sale_bill_extras_delivery ON sale_bill_extras(delivery_status);
CREATE INDEX sale_bill_extras_repeat ON sale_bill_extras(repeat_next);
CREATE INDEX sale_bill_extras_commission ON sale_bill_extras(commission_name);
