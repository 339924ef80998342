#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/errors.h"
#include "app/db/book.h"

namespace app::safety {

struct DataChecks {
    std::vector<std::string> integrity;
    std::int64_t foreignKeys = 0;
    struct Voucher {
        std::int64_t id = 0;
        std::string number;
        std::string type;
        std::int64_t difference = 0;
    };
    std::vector<Voucher> unbalanced;
    std::int64_t booksTotal = 0;
    std::vector<Voucher> noEntries;
    struct Named {
        std::int64_t id = 0;
        std::string name;
    };
    std::vector<Named> negativeStock;
    std::vector<Named> partiesWithoutLedger;
    // Pairs of the running totals (ledger or item by month, stock by godown)
    // that no longer equal the entries and movements they sum.
    std::int64_t totalsOff = 0;
};

// Reads the whole book for damage and figures that do not add up; writes nothing.
DataChecks readChecks(db::Conn& book);

struct Problem {
    std::string key;  // fileDamaged, brokenLinks, billUnbalanced, booksOff, totalsOff, …
    TextArgs args;    // count, examples, amount, and the id to open as `id`
    bool operator==(const Problem&) const = default;
};
std::vector<Problem> checkProblems(const DataChecks& checks);

struct DataCheckResult {
    std::string at;
    std::vector<Problem> problems;
    std::int64_t vouchers = 0;
    std::int64_t parties = 0;
    std::int64_t items = 0;
};
// Runs the checks and logs `data.check`; a logging failure is ignored.
DataCheckResult runDataCheck(db::Session& book, std::optional<std::int64_t> userId,
                             const Clock& clock);

}  // namespace app::safety
