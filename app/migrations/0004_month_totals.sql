-- Running totals by calendar month, kept by triggers in the same transaction
-- as the entries and movements they sum, so the trial balance, profit and
-- loss and balance sheet of a year read twelve rows per ledger instead of
-- every entry since the books began. Months are 'YYYY-MM' text, the first
-- seven characters of the row's date. The data check proves them equal to
-- the rows they come from, and app/accounts rebuilds them from those rows.

-- Debits and credits of a ledger in a month, both zero or positive.
CREATE TABLE ledger_month_totals (
    ledger_id INTEGER NOT NULL,
    month     TEXT NOT NULL,
    debit     INTEGER NOT NULL DEFAULT 0,
    credit    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (ledger_id, month)
) WITHOUT ROWID;

-- Quantity in and out of an item in a month, and what its purchases of the
-- month brought: quantity with free goods, taxable value and tax, kept apart
-- so the stock can be valued with or without the tax as the GST scheme asks.
CREATE TABLE item_month_totals (
    item_id          INTEGER NOT NULL,
    month            TEXT NOT NULL,
    qty_in           INTEGER NOT NULL DEFAULT 0,
    qty_out          INTEGER NOT NULL DEFAULT 0,
    purchase_qty     INTEGER NOT NULL DEFAULT 0,
    purchase_taxable INTEGER NOT NULL DEFAULT 0,
    purchase_tax     INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, month)
) WITHOUT ROWID;

CREATE TRIGGER ledger_month_totals_insert AFTER INSERT ON ledger_entries
BEGIN
    INSERT INTO ledger_month_totals (ledger_id, month, debit, credit)
    VALUES (NEW.ledger_id, substr(NEW.date, 1, 7), max(NEW.amount, 0), max(-NEW.amount, 0))
    ON CONFLICT (ledger_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit;
END;

CREATE TRIGGER ledger_month_totals_delete AFTER DELETE ON ledger_entries
BEGIN
    UPDATE ledger_month_totals
    SET debit = debit - max(OLD.amount, 0), credit = credit - max(-OLD.amount, 0)
    WHERE ledger_id = OLD.ledger_id AND month = substr(OLD.date, 1, 7);
END;

CREATE TRIGGER ledger_month_totals_update AFTER UPDATE OF ledger_id, amount, date ON ledger_entries
BEGIN
    UPDATE ledger_month_totals
    SET debit = debit - max(OLD.amount, 0), credit = credit - max(-OLD.amount, 0)
    WHERE ledger_id = OLD.ledger_id AND month = substr(OLD.date, 1, 7);
    INSERT INTO ledger_month_totals (ledger_id, month, debit, credit)
    VALUES (NEW.ledger_id, substr(NEW.date, 1, 7), max(NEW.amount, 0), max(-NEW.amount, 0))
    ON CONFLICT (ledger_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit;
END;

-- A purchase movement reads its bill line for the value. The posting engine
-- removes a voucher's movements before its lines, so the line is still there
-- when a movement goes; the data check would show it if that ever changed.
CREATE TRIGGER item_month_totals_insert AFTER INSERT ON stock_movements
BEGIN
    INSERT INTO item_month_totals (item_id, month, qty_in, qty_out, purchase_qty, purchase_taxable, purchase_tax)
    SELECT NEW.item_id, substr(NEW.date, 1, 7), max(NEW.qty, 0), max(-NEW.qty, 0),
           coalesce(l.qty + l.free_qty, 0), coalesce(l.taxable, 0),
           coalesce(l.cgst + l.sgst + l.igst + l.cess, 0)
    FROM (SELECT 1) AS one
    LEFT JOIN voucher_lines l ON NEW.kind = 'purchase' AND l.id = NEW.voucher_line_id
    WHERE true
    ON CONFLICT (item_id, month) DO UPDATE SET
        qty_in = qty_in + excluded.qty_in,
        qty_out = qty_out + excluded.qty_out,
        purchase_qty = purchase_qty + excluded.purchase_qty,
        purchase_taxable = purchase_taxable + excluded.purchase_taxable,
        purchase_tax = purchase_tax + excluded.purchase_tax;
END;

CREATE TRIGGER item_month_totals_delete AFTER DELETE ON stock_movements
BEGIN
    UPDATE item_month_totals
    SET qty_in = qty_in - max(OLD.qty, 0),
        qty_out = qty_out - max(-OLD.qty, 0),
        purchase_qty = purchase_qty - coalesce((SELECT l.qty + l.free_qty FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0),
        purchase_taxable = purchase_taxable - coalesce((SELECT l.taxable FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0),
        purchase_tax = purchase_tax - coalesce((SELECT l.cgst + l.sgst + l.igst + l.cess FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0)
    WHERE item_id = OLD.item_id AND month = substr(OLD.date, 1, 7);
END;

-- A movement changed in place (a stock count correction, a date fixed)
-- takes its quantity and, for a purchase, its bill line's value along.
CREATE TRIGGER item_month_totals_update AFTER UPDATE OF item_id, qty, date, kind, voucher_line_id ON stock_movements
BEGIN
    UPDATE item_month_totals
    SET qty_in = qty_in - max(OLD.qty, 0),
        qty_out = qty_out - max(-OLD.qty, 0),
        purchase_qty = purchase_qty - coalesce((SELECT l.qty + l.free_qty FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0),
        purchase_taxable = purchase_taxable - coalesce((SELECT l.taxable FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0),
        purchase_tax = purchase_tax - coalesce((SELECT l.cgst + l.sgst + l.igst + l.cess FROM voucher_lines l WHERE OLD.kind = 'purchase' AND l.id = OLD.voucher_line_id), 0)
    WHERE item_id = OLD.item_id AND month = substr(OLD.date, 1, 7);
    INSERT INTO item_month_totals (item_id, month, qty_in, qty_out, purchase_qty, purchase_taxable, purchase_tax)
    SELECT NEW.item_id, substr(NEW.date, 1, 7), max(NEW.qty, 0), max(-NEW.qty, 0),
           coalesce(l.qty + l.free_qty, 0), coalesce(l.taxable, 0),
           coalesce(l.cgst + l.sgst + l.igst + l.cess, 0)
    FROM (SELECT 1) AS one
    LEFT JOIN voucher_lines l ON NEW.kind = 'purchase' AND l.id = NEW.voucher_line_id
    WHERE true
    ON CONFLICT (item_id, month) DO UPDATE SET
        qty_in = qty_in + excluded.qty_in,
        qty_out = qty_out + excluded.qty_out,
        purchase_qty = purchase_qty + excluded.purchase_qty,
        purchase_taxable = purchase_taxable + excluded.purchase_taxable,
        purchase_tax = purchase_tax + excluded.purchase_tax;
END;

-- Books made before these tables start from their entries and movements.
INSERT INTO ledger_month_totals (ledger_id, month, debit, credit)
SELECT ledger_id, substr(date, 1, 7), sum(max(amount, 0)), sum(max(-amount, 0))
FROM ledger_entries
GROUP BY ledger_id, substr(date, 1, 7);

INSERT INTO item_month_totals (item_id, month, qty_in, qty_out, purchase_qty, purchase_taxable, purchase_tax)
SELECT m.item_id, substr(m.date, 1, 7), sum(max(m.qty, 0)), sum(max(-m.qty, 0)),
       coalesce(sum(l.qty + l.free_qty), 0), coalesce(sum(l.taxable), 0),
       coalesce(sum(l.cgst + l.sgst + l.igst + l.cess), 0)
FROM stock_movements m
LEFT JOIN voucher_lines l ON m.kind = 'purchase' AND l.id = m.voucher_line_id
GROUP BY m.item_id, substr(m.date, 1, 7);
