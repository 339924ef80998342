/*
 * Checks the stored per-month ledger and item totals and the item and godown stock totals against
 * sums worked out afresh from ledger_entries and stock_movements. It can also rebuild all three
 * tables from those rows. checkTotals only reads through the connection. rebuildTotals writes
 * through the caller's transaction and uses the same grouping and sums as the check's fresh
 * counts, so a check after a rebuild compares like with like.
 */
#include "app/accounts/month_totals.h"

namespace app::accounts {

// Each check counts the afresh-counted rows that differ from the kept ones.
// A row of zeros left behind by cancelled entries counts the same as no row.
TotalsCheck checkTotals(db::Conn& book) {
    TotalsCheck c;
    // A month is the first seven characters of the date, "YYYY-MM". Each signed amount splits into
    // a debit part and a credit part, so +500 and -200 in one month give debit 500 and credit 200.
    // The first branch counts kept rows that differ, treating a month with no entries as zeros.
    // The second counts fresh months with nonzero sums and no kept row.
    c.ledgerMonthsOff = book.select(R"(
        WITH fresh AS (
            SELECT ledger_id, substr(date, 1, 7) AS month, sum(max(amount, 0)) AS debit, sum(max(-amount, 0)) AS credit
            FROM ledger_entries
            GROUP BY ledger_id, substr(date, 1, 7))
        SELECT count(*)
        FROM (
            SELECT t.ledger_id
            FROM ledger_month_totals t
            LEFT JOIN fresh f ON f.ledger_id = t.ledger_id AND f.month = t.month
            WHERE t.debit <> coalesce(f.debit, 0) OR t.credit <> coalesce(f.credit, 0)
            UNION ALL
            SELECT f.ledger_id
            FROM fresh f
            LEFT JOIN ledger_month_totals t ON t.ledger_id = f.ledger_id AND t.month = f.month
            WHERE t.ledger_id IS NULL AND (f.debit <> 0 OR f.credit <> 0)))")[0]
                            .at(0)
                            .toInt();
    // Purchase figures come only from movements of kind 'purchase' joined to their voucher line.
    // Other movements join nothing, and coalesce turns a month without purchases into zeros. Free
    // quantity counts towards the purchased quantity.
    c.itemMonthsOff = book.select(R"(
        WITH fresh AS (
            SELECT m.item_id, substr(m.date, 1, 7) AS month, sum(max(m.qty, 0)) AS qty_in, sum(max(-m.qty, 0)) AS qty_out,
                   coalesce(sum(l.qty + l.free_qty), 0) AS purchase_qty, coalesce(sum(l.taxable), 0) AS purchase_taxable,
                   coalesce(sum(l.cgst + l.sgst + l.igst + l.cess), 0) AS purchase_tax
            FROM stock_movements m
            LEFT JOIN voucher_lines l ON m.kind = 'purchase' AND l.id = m.voucher_line_id
            GROUP BY m.item_id, substr(m.date, 1, 7))
        SELECT count(*)
        FROM (
            SELECT t.item_id
            FROM item_month_totals t
            LEFT JOIN fresh f ON f.item_id = t.item_id AND f.month = t.month
            WHERE t.qty_in <> coalesce(f.qty_in, 0) OR t.qty_out <> coalesce(f.qty_out, 0)
               OR t.purchase_qty <> coalesce(f.purchase_qty, 0)
               OR t.purchase_taxable <> coalesce(f.purchase_taxable, 0)
               OR t.purchase_tax <> coalesce(f.purchase_tax, 0)
            UNION ALL
            SELECT f.item_id
            FROM fresh f
            LEFT JOIN item_month_totals t ON t.item_id = f.item_id AND t.month = f.month
            WHERE t.item_id IS NULL
              AND (f.qty_in <> 0 OR f.qty_out <> 0 OR f.purchase_qty <> 0 OR f.purchase_taxable <> 0 OR f.purchase_tax <> 0)))")[0]
                          .at(0)
                          .toInt();
    // Stock totals have no month. A movement without a godown is counted under godown 0, and qty
    // is the net signed sum.
    c.stockTotalsOff = book.select(R"(
        WITH fresh AS (
            SELECT item_id, coalesce(godown_id, 0) AS godown_id, sum(qty) AS qty
            FROM stock_movements
            GROUP BY item_id, coalesce(godown_id, 0))
        SELECT count(*)
        FROM (
            SELECT t.item_id
            FROM stock_totals t
            LEFT JOIN fresh f ON f.item_id = t.item_id AND f.godown_id = t.godown_id
            WHERE t.qty <> coalesce(f.qty, 0)
            UNION ALL
            SELECT f.item_id
            FROM fresh f
            LEFT JOIN stock_totals t ON t.item_id = f.item_id AND t.godown_id = f.godown_id
            WHERE t.item_id IS NULL AND f.qty <> 0))")[0]
                           .at(0)
                           .toInt();
    return c;
}

void rebuildTotals(db::Tx& tx) {
    // Each table is emptied before its insert, so a pair whose rows have all gone leaves no stale
    // total behind.
    tx.execute("DELETE FROM ledger_month_totals");
    // Months whose entries are all zero still get a row of zeros here; the check treats such a row
    // as equal to no row.
    tx.execute(R"(
        INSERT INTO ledger_month_totals (ledger_id, month, debit, credit)
        SELECT ledger_id, substr(date, 1, 7), sum(max(amount, 0)), sum(max(-amount, 0))
        FROM ledger_entries
        GROUP BY ledger_id, substr(date, 1, 7))");
    tx.execute("DELETE FROM item_month_totals");
    tx.execute(R"(
        INSERT INTO item_month_totals (item_id, month, qty_in, qty_out, purchase_qty, purchase_taxable, purchase_tax)
        SELECT m.item_id, substr(m.date, 1, 7), sum(max(m.qty, 0)), sum(max(-m.qty, 0)),
               coalesce(sum(l.qty + l.free_qty), 0), coalesce(sum(l.taxable), 0),
               coalesce(sum(l.cgst + l.sgst + l.igst + l.cess), 0)
        FROM stock_movements m
        LEFT JOIN voucher_lines l ON m.kind = 'purchase' AND l.id = m.voucher_line_id
        GROUP BY m.item_id, substr(m.date, 1, 7))");
    tx.execute("DELETE FROM stock_totals");
    tx.execute(R"(
        INSERT INTO stock_totals (item_id, godown_id, qty)
        SELECT item_id, coalesce(godown_id, 0), sum(qty)
        FROM stock_movements
        GROUP BY item_id, coalesce(godown_id, 0))");
}

}  // namespace app::accounts
