#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace app::db {

struct Blob {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Blob&) const = default;
};

// One SQL value: NULL, INTEGER, REAL, TEXT or BLOB. Values handed to a
// statement are converted on construction the way the database commands bind
// them: booleans become 1/0, unsigned integers beyond int64 become REAL, JSON
// lists and objects become their compact text (see json_value.h).
class Value {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(bool b) : m_v(std::int64_t{b ? 1 : 0}) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    Value(I i) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (i > static_cast<I>(std::numeric_limits<std::int64_t>::max())) {
                m_v = static_cast<double>(i);
                return;
            }
        }
        m_v = static_cast<std::int64_t>(i);
    }
    template <class F>
        requires std::is_floating_point_v<F>
    Value(F f) : m_v(static_cast<double>(f)) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(Blob b) : m_v(std::move(b)) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }
    bool isBlob() const { return std::holds_alternative<Blob>(m_v); }

    // Typed reads. A NULL or a value of another storage class is a fault of the
    // caller's query and throws, except that INTEGER reads as REAL.
    std::int64_t toInt() const;
    double toReal() const;
    const std::string& toText() const;
    const Blob& toBlob() const;

    std::optional<std::int64_t> optInt() const;
    std::optional<std::string> optText() const;
    std::int64_t intOr(std::int64_t fallback) const { return optInt().value_or(fallback); }
    std::string textOr(std::string fallback) const { return optText().value_or(std::move(fallback)); }

    const Storage& storage() const { return m_v; }
    bool operator==(const Value&) const = default;

private:
    Storage m_v;
};

using Params = std::vector<Value>;

class Rows;

// One result row; cells are found by column name. Taken from a named Rows it
// is a view; taken from a temporary it keeps the rows alive itself, so
// `auto r = book.select(...)[0];` is safe.
class Row {
public:
    Row(const Rows& rows, std::size_t index) : m_rows(&rows), m_index(index) {}
    Row(std::shared_ptr<const Rows> owner, std::size_t index)
        : m_rows(owner.get()), m_index(index), m_owner(std::move(owner)) {}
    const Value& operator[](std::string_view column) const;
    const Value& at(std::size_t column) const;
    std::size_t size() const;

private:
    const Rows* m_rows;
    std::size_t m_index;
    std::shared_ptr<const Rows> m_owner;
};

// A result set: one shared list of column names and the cells row by row.
class Rows {
public:
    using Columns = std::vector<std::string>;

    Rows() : m_columns(std::make_shared<const Columns>()) {}
    explicit Rows(std::shared_ptr<const Columns> columns) : m_columns(std::move(columns)) {}

    const Columns& columns() const { return *m_columns; }
    std::size_t columnCount() const { return m_columns->size(); }
    std::size_t size() const { return m_columns->empty() ? 0 : m_cells.size() / m_columns->size(); }
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t i) const& { return Row(*this, i); }
    Row operator[](std::size_t i) && { return Row(std::make_shared<const Rows>(std::move(*this)), i); }
    Row front() const& { return Row(*this, 0); }
    Row front() && { return std::move(*this)[0]; }
    std::size_t columnIndex(std::string_view name) const;  // throws for an unknown column

    // Appends one row; the caller gives exactly columnCount() cells.
    void appendCell(Value v) { m_cells.push_back(std::move(v)); }
    void reserveRows(std::size_t n) { m_cells.reserve(n * m_columns->size()); }
    const Value& cell(std::size_t row, std::size_t column) const {
        return m_cells[row * m_columns->size() + column];
    }

    class Iterator {
    public:
        Iterator(const Rows& rows, std::size_t i) : m_rows(&rows), m_i(i) {}
        Row operator*() const { return Row(*m_rows, m_i); }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_i == o.m_i; }

    private:
        const Rows* m_rows;
        std::size_t m_i;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

    bool operator==(const Rows& o) const {
        return (m_columns == o.m_columns || *m_columns == *o.m_columns) && m_cells == o.m_cells;
    }

private:
    std::shared_ptr<const Columns> m_columns;
    std::vector<Value> m_cells;
};

// Typed text as a column stores it: trimmed of white space, NULL when
// nothing is left.
Value trimmedOrNull(std::string_view text);

struct ExecResult {
    std::uint64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

}  // namespace app::db
