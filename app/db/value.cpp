/*
 * Typed reads of Value and cell lookup for Row and Rows. Each to* accessor finds its alternative
 * with get_if and otherwise throws DbError through wrongType; toReal also widens an integer. The
 * opt* reads turn NULL into nothing first, so a non-NULL value of the wrong class still throws.
 */
#include "app/db/value.h"

#include "app/core/utf8.h"
#include "app/db/db_error.h"

namespace app::db {

namespace {
[[noreturn]] void wrongType(const char* wanted) {
    throw DbError(std::string("value is not ") + wanted);
}
}  // namespace

std::int64_t Value::toInt() const {
    if (const auto* i = std::get_if<std::int64_t>(&m_v)) return *i;
    wrongType("an integer");
}

double Value::toReal() const {
    if (const auto* d = std::get_if<double>(&m_v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&m_v)) return static_cast<double>(*i);
    wrongType("a number");
}

const std::string& Value::toText() const {
    if (const auto* s = std::get_if<std::string>(&m_v)) return *s;
    wrongType("a text");
}

const Blob& Value::toBlob() const {
    if (const auto* b = std::get_if<Blob>(&m_v)) return *b;
    wrongType("a blob");
}

std::optional<std::int64_t> Value::optInt() const {
    if (isNull()) return std::nullopt;
    return toInt();
}

std::optional<std::string> Value::optText() const {
    if (isNull()) return std::nullopt;
    return toText();
}

// Linear scan, so with duplicate names the first one wins; Row's name lookup goes through here
// before Rows::cell.
std::size_t Rows::columnIndex(std::string_view name) const {
    const auto& cols = *m_columns;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] == name) return i;
    }
    throw DbError("no such column in result: " + std::string(name));
}

const Value& Row::operator[](std::string_view column) const {
    return m_rows->cell(m_index, m_rows->columnIndex(column));
}

const Value& Row::at(std::size_t column) const { return m_rows->cell(m_index, column); }

std::size_t Row::size() const { return m_rows->columnCount(); }

// White space alone, or an empty string, gives NULL through the nullptr constructor; anything else
// is stored as the trimmed text.
Value trimmedOrNull(std::string_view text) {
    std::string t = utf8::trimmed(text);
    if (t.empty()) return nullptr;
    return t;
}

}  // namespace app::db
