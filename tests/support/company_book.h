#pragma once

#include <chrono>
#include <string>

#include "app/company/create_company.h"
#include "app/core/clock.h"
#include "app/core/errors.h"
#include "app/db/db_error.h"
#include "app/db/book.h"
#include "app/schema/migrations.h"
#include "host/db/db_host.h"
#include "tests/support/temp_dir.h"

namespace tarlo::test {

// A migrated company book in a temporary app folder, with a pinned clock.
// Calls are synchronous: each waits for its task on the book's worker.
class CompanyBook {
public:
    CompanyBook()
        : clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{6}),
          host(dir.path()),
          book(app::db::Book::open(host, "company-1.db")) {
        book->run([this](app::db::Session& s) {
                app::schema::runMigrations(s, app::schema::companyMigrations(), clock);
            })
            .get();
    }
    ~CompanyBook() { book->close().get(); }

    static app::company::CompanyDetails sampleDetails() {
        app::company::CompanyDetails d;
        d.name = "Sharma General Store";
        d.stateCode = "27";
        d.shopType = "kirana";
        d.ownerName = "Sunil";
        d.ownerPin = "1234";
        return d;
    }

    template <class F>
    auto tx(F&& f) {
        return book->run([&f](app::db::Session& s) { return s.transaction(f); }).get();
    }
    template <class F>
    auto session(F&& f) {
        return book->run([&f](app::db::Session& s) { return f(s); }).get();
    }
    app::db::Rows select(const std::string& sql, app::db::Params values = {}) {
        return book->select(sql, std::move(values)).get();
    }
    std::int64_t count(const std::string& sql, app::db::Params values = {}) {
        return select(sql, std::move(values))[0].at(0).toInt();
    }
    void exec(const std::string& sql) { book->execute(sql).get(); }
    void create(const app::company::CompanyDetails& d = sampleDetails()) {
        tx([&](app::db::Tx& t) { app::company::createCompany(t, d, clock); });
    }
    // Closes the book and opens its file again, as the next start of the program does.
    void reopen() {
        book->close().get();
        book = app::db::Book::open(host, "company-1.db");
    }

    TempDir dir;
    app::FixedClock clock;
    host::db::DbHost host;
    std::shared_ptr<app::db::Book> book;
};

}  // namespace tarlo::test
