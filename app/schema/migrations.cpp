/*
 * Brings a book's schema up to date. It creates schema_migrations if absent and reads the versions
 * it lists. It then runs each embedded file not yet listed, in name order, recording each one in
 * the same transaction.
 */
#include "app/schema/migrations.h"

#include <algorithm>
#include <set>

namespace app::schema {

std::vector<std::string> runMigrations(db::Session& book, std::span<const EmbeddedFile> list,
                                       const Clock& clock) {
    book.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
    std::set<std::string> applied;
    for (const auto& row : book.select("SELECT version FROM schema_migrations"))
        applied.insert(row["version"].toText());

    std::vector<const EmbeddedFile*> ordered;
    for (const auto& m : list) ordered.push_back(&m);
    // Names compare as text, so 10_x sorts before 2_y; versions need equal-width numbers to run in
    // order.
    std::sort(ordered.begin(), ordered.end(),
              [](const EmbeddedFile* a, const EmbeddedFile* b) { return a->name < b->name; });

    std::vector<std::string> done;
    for (const EmbeddedFile* m : ordered) {
        const std::string version(m->name);
        if (applied.contains(version)) continue;
        book.transaction([&](db::Tx& tx) {
            tx.script(m->data);
            tx.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                       {version, nowIso(clock)});
        });
        // Only versions whose transaction completed reach this list.
        done.push_back(version);
    }
    return done;
}

}  // namespace app::schema
