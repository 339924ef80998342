#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/embedded_file.h"
#include "app/db/book.h"

namespace app::schema {

// The SQL files of app/migrations (company books) and app/app-migrations (the app book).
std::span<const EmbeddedFile> companyMigrations();
std::span<const EmbeddedFile> appMigrations();

// Brings a book to the current schema: each version not yet applied runs, in
// ascending text order, in a transaction of its own together with its row in
// schema_migrations. A failure rolls back that migration alone and stops the
// run with its error. Gives the versions newly applied.
std::vector<std::string> runMigrations(db::Session& book, std::span<const EmbeddedFile> list,
                                       const Clock& clock);

}  // namespace app::schema
