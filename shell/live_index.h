#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/search/search_index.h"
#include "shell/ui_context.h"

namespace shell {

// The phonetic index over a list a screen holds (its items, its parties),
// built again on a background thread whenever the list changes, so that
// neither the UI nor the book's worker spends the time on 20,000 records.
// Until the new index is there, searches use the previous one; the hits
// carry record ids, which stay right when positions in the list moved.
class LiveIndex : public QObject {
    Q_OBJECT
public:
    LiveIndex(const UiContext& ui, std::string collationLocale, QObject* parent = nullptr);

    void setDocuments(std::vector<app::search::SearchDocument> documents);
    // Whether an index has arrived yet.
    bool ready() const { return m_ready; }
    // Record ids, best first.
    std::vector<std::int64_t> search(const QString& text, const app::search::SearchOptions& options) const;

signals:
    // A new index is in place: searches shown may now give other hits.
    void rebuilt();

private:
    UiContext m_ui;
    std::string m_locale;
    app::search::SearchIndex m_index;
    bool m_ready = false;
    std::uint64_t m_seq = 0;
};

}  // namespace shell
