/*
 * Checks, through DbHost on a real file in a temporary folder, which SQLite storage class each
 * bound value gets and what it reads back as. It also checks that reading follows the stored type
 * rather than the declared column type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/db/json_value.h"
#include "host/db/db_host.h"
#include "tests/support/temp_dir.h"

namespace host::db {
namespace {

using app::db::Blob;
using app::db::Value;

// What a bound value is stored as, and what it reads back as.
TEST(Binding, ValuesRoundTripByTheCommandsTable) {
    tarlo::test::TempDir dir;
    DbHost host(dir.path());
    const std::string db = "sqlite:a.db";
    host.dbOpen(db);
    // Column v has no declared type, so each value keeps its own storage class for typeof to
    // report.
    host.execute(db, "CREATE TABLE t (n INTEGER PRIMARY KEY, v)", {});

    struct Case {
        const char* name;
        Value bound;
        const char* storedAs;
        Value readBack;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Booleans store as integers and an unsigned value above int64 as real. An infinite double
    // stores as real yet reads back as null, because non-finite reals decode to null.
    const Case cases[] = {
        {"null", nullptr, "null", nullptr},
        {"true", true, "integer", std::int64_t{1}},
        {"false", false, "integer", std::int64_t{0}},
        {"int64", std::int64_t{-9007199254740993}, "integer", std::int64_t{-9007199254740993}},
        {"u64 above int64", std::uint64_t{18446744073709551615ull}, "real", 18446744073709551615.0},
        {"fraction", 2.5, "real", 2.5},
        {"infinite reads as null", inf, "real", nullptr},
        {"text keeps zeros", "007", "text", "007"},
        {"json list", app::db::jsonValue(nlohmann::json::array({1, 2})), "text", "[1,2]"},
        {"json object", app::db::jsonValue({{"a", true}}), "text", R"({"a":true})"},
        {"json bool", app::db::jsonValue(true), "integer", std::int64_t{1}},
        {"json u64", app::db::jsonValue(std::uint64_t{18446744073709551615ull}), "real",
         18446744073709551615.0},
        {"blob", Blob{{0, 7, 255}}, "blob", Blob{{0, 7, 255}}},
        {"empty optional", std::optional<int>{}, "null", nullptr},
        {"optional", std::optional<int>{7}, "integer", std::int64_t{7}},
    };
    std::int64_t n = 0;
    for (const auto& c : cases) {
        // ++n gives each case a fresh key, so the query below reads back only that case's row.
        host.execute(db, "INSERT INTO t (n, v) VALUES (?, ?)", {++n, c.bound});
        const auto rows = host.select(db, "SELECT typeof(v) AS type, v FROM t WHERE n = ?", {n});
        EXPECT_EQ(rows[0]["type"].toText(), c.storedAs) << c.name;
        EXPECT_EQ(rows[0]["v"], c.readBack) << c.name;
    }
}

TEST(Binding, DeclaredColumnTypeDoesNotChangeDecoding) {
    tarlo::test::TempDir dir;
    DbHost host(dir.path());
    const std::string db = "sqlite:a.db";
    host.dbOpen(db);
    // Even with STRICT typing, text, blob and integer come back as the Value kinds of what was
    // stored.
    host.execute(db, "CREATE TABLE t (a TEXT, b BLOB, c ANY) STRICT", {});
    host.execute(db, "INSERT INTO t VALUES ('7', x'01', 7)", {});
    const auto rows = host.select(db, "SELECT a, b, c FROM t", {});
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rows[0]["a"], Value("7"));
    EXPECT_EQ(rows[0]["b"], Value(Blob{{1}}));
    EXPECT_EQ(rows[0]["c"], Value(7));
}

}  // namespace
}  // namespace host::db
