/*
 * Builds a search index over a list in the background each time setDocuments is called. The new
 * index replaces the old one only if no later call has been made in the meantime; m_seq counts the
 * calls, so a stale build is dropped. search always reads whichever index is in place, which is
 * default-constructed until the first build lands, and turns hits into record ids.
 */
#include "shell/live_index.h"

#include "shell/async.h"

namespace shell {

LiveIndex::LiveIndex(const UiContext& ui, std::string collationLocale, QObject* parent)
    : QObject(parent), m_ui(ui), m_locale(std::move(collationLocale)) {}

void LiveIndex::setDocuments(std::vector<app::search::SearchDocument> documents) {
    const std::uint64_t seq = ++m_seq;
    // Held in a shared pointer so that the job lambda carries the list without copying it.
    auto docs = std::make_shared<std::vector<app::search::SearchDocument>>(std::move(documents));
    // The time is read once on the UI thread and handed to the build.
    const auto now = m_ui.clock.now();
    inBackground<app::search::SearchIndex>(
        m_ui.background, this,
        [docs, now, locale = m_locale](std::stop_token) {
            return app::search::SearchIndex(std::move(*docs), now, locale);
        },
        [this, seq](std::future<app::search::SearchIndex>& result) {
            if (seq != m_seq) return;  // a newer list is on its way
            try {
                m_index = result.get();
            } catch (...) {
                return;  // the program is closing; the old index serves meanwhile
            }
            // ready() turns true only after the first successful build.
            m_ready = true;
            emit rebuilt();
        });
}

std::vector<std::int64_t> LiveIndex::search(const QString& text, const app::search::SearchOptions& options) const {
    std::vector<std::int64_t> ids;
    // Ids come out in the order the index returns its hits.
    for (const auto& hit : m_index.search(text.toStdString(), options)) ids.push_back(hit.document->id);
    return ids;
}

}  // namespace shell
