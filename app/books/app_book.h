#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/company/create_company.h"
#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::books {

inline constexpr const char* kAppBookFile = "tarlo.db";
inline constexpr const char* kPracticeFile = "practice.db";

struct CompanyRow {
    std::int64_t id = 0;
    std::string name;
    std::string file;
    std::string createdAt;
    std::optional<std::string> lastOpenedAt;
};

// "company-3.db" for the app-book row with id 3.
std::string companyFileName(std::int64_t id);

// Whether opening a company book may make its file. Only a new shop (setup)
// and the practice shop are made here; a shop whose file has gone missing is
// never given an empty book in its place.
enum class IfMissing { Refuse, Create };

// Opens the app book or a company book and brings it to the current schema;
// a failing migration fails the open (the book is closed again). A company
// book first gets any restore that a crash interrupted finished or rolled
// back; a missing (or empty) file is refused with `bookMissing` unless
// `ifMissing` is Create.
std::shared_ptr<db::Book> openAppBook(db::Commands& cmds, const Clock& clock);
std::shared_ptr<db::Book> openCompanyBook(db::Commands& cmds, const std::string& file,
                                          const Clock& clock,
                                          IfMissing ifMissing = IfMissing::Refuse);

// The picker's list: open companies, most recently opened first, then the
// never-opened ones by id.
std::vector<CompanyRow> listCompanies(db::Conn& app);
std::optional<CompanyRow> findCompany(db::Conn& app, std::int64_t id);
void stampOpened(db::Conn& app, std::int64_t id, const Clock& clock);
void renameCompany(db::Conn& app, std::int64_t id, const std::string& name);

nlohmann::json readAppSetting(db::Conn& app, const std::string& key, nlohmann::json fallback);
void writeAppSetting(db::Conn& app, const std::string& key, const nlohmann::json& value,
                     const Clock& clock);

struct AddedCompany {
    CompanyRow row;
    std::shared_ptr<db::Book> book;  // open, migrated, still empty
};
AddedCompany addCompany(db::Commands& cmds, db::Book& app, const std::string& name,
                        const Clock& clock);

// Removes a company's row and its files; its book must be closed.
void deleteCompany(db::Commands& cmds, db::Book& app, std::int64_t id);

// Further setup of a new book inside its creating transaction (the shop
// types' categories, units and switches).
using ApplySetup = std::function<void(db::Tx&)>;

// A new shop from the setup wizard: app-book row, company book, createCompany
// and the setup in one transaction, then the book is closed. Any failure
// removes the row and the file again, so no half-made shop is left behind.
CompanyRow setUpCompany(db::Commands& cmds, db::Book& app, const company::CompanyDetails& details,
                        const ApplySetup& apply, const Clock& clock);

}  // namespace app::books
