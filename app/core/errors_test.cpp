/*
 * Checks that errorText gives the expected `errors` key for each posting problem code, for known
 * database and runtime messages, and for a thrown value that is not an exception. It also checks
 * that an AppError's own key and values pass through unchanged.
 */
#include "app/core/errors.h"

#include <gtest/gtest.h>

#include "app/db/db_error.h"

namespace app {
namespace {

TEST(ErrorText, EveryFailureMapsToAnErrorsKey) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* key;
    };
    // "walkin-unpaid" with detail "x" still maps because the detail is ignored. "split-mismatch"
    // is not in the table, so it is generic. "SQLITE_BUSY: Busy" matches "busy" only after
    // lower-casing. The thrown int reaches the catch-all and reads as generic.
    const Case cases[] = {
        {"posting unbalanced", std::make_exception_ptr(PostingError("unbalanced")), "unbalanced"},
        {"lines total", std::make_exception_ptr(PostingError("lines-total-mismatch")), "unbalanced"},
        {"zero", std::make_exception_ptr(PostingError("zero-amount")), "zeroAmount"},
        {"same ledger", std::make_exception_ptr(PostingError("same-ledger")), "sameLedger"},
        {"walk-in", std::make_exception_ptr(PostingError("walkin-unpaid", "x")), "walkinUnpaid"},
        {"overpaid", std::make_exception_ptr(PostingError("overpaid-walkin")), "overpaid"},
        {"negative", std::make_exception_ptr(PostingError("negative-qty")), "negativeValue"},
        {"other year", std::make_exception_ptr(PostingError("date-in-other-year")), "dateInOtherYear"},
        {"too large", std::make_exception_ptr(PostingError("amount-too-large")), "amountTooLarge"},
        {"restore raced", std::make_exception_ptr(PostingError("version-mismatch")), "changedMeanwhile"},
        {"other problem", std::make_exception_ptr(PostingError("split-mismatch")), "generic"},
        {"disk full", std::make_exception_ptr(db::DbError("database or disk is full")), "diskFull"},
        {"locked", std::make_exception_ptr(db::DbError("database is locked")), "busy"},
        {"busy", std::make_exception_ptr(std::runtime_error("SQLITE_BUSY: Busy")), "busy"},
        {"year lock",
         std::make_exception_ptr(std::runtime_error("financial year is locked: 2025-26")),
         "yearLocked"},
        {"barcode",
         std::make_exception_ptr(db::DbError("UNIQUE constraint failed: items.barcode")),
         "duplicateBarcode"},
        {"other unique", std::make_exception_ptr(db::DbError("UNIQUE constraint failed: t.x")),
         "generic"},
        {"not an exception", std::make_exception_ptr(42), "generic"},
    };
    // The case name is streamed so that a failure says which row broke.
    for (const auto& c : cases) EXPECT_EQ(errorText(c.error).key, c.key) << c.name;
}

// Both kinds of value, a number and a text, come back as given; the whole ErrorText is compared
// with the defaulted ==.
TEST(ErrorText, AppErrorCarriesItsKeyAndValues) {
    const AppError e("backupFailed", {{"count", std::int64_t{3}}, {"name", std::string("Ravi")}});
    EXPECT_EQ(errorText(e), (ErrorText{"backupFailed",
                                       {{"count", std::int64_t{3}}, {"name", std::string("Ravi")}}}));
}

}  // namespace
}  // namespace app
