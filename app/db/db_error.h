#pragma once

#include <stdexcept>
#include <string>

namespace app::db {

// A failure of the database commands or of SQLite. Its text is passed on
// unchanged ("database is locked", "UNIQUE constraint failed: items.barcode")
// because the error-message mapping searches it for known phrases.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace app::db
