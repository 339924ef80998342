#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>

namespace app {

// A value filled into a text's placeholder: a number (count, paise, milli
// quantity — the placeholder's format decides) or a text.
using TextArg = std::variant<std::int64_t, std::string>;
using TextArgs = std::map<std::string, TextArg>;

// A refusal the user should read in their own words: a key of the `errors`
// texts and the values for its placeholders.
class AppError : public std::runtime_error {
public:
    explicit AppError(std::string key, TextArgs args = {})
        : std::runtime_error(key), m_key(std::move(key)), m_args(std::move(args)) {}
    const std::string& key() const { return m_key; }
    const TextArgs& args() const { return m_args; }

private:
    std::string m_key;
    TextArgs m_args;
};

// A business rule of the posting engine refused a document; `problem` is a
// kebab-case code such as "walkin-unpaid".
class PostingError : public std::runtime_error {
public:
    PostingError(std::string problem, std::string detail = {})
        : std::runtime_error(problem + (detail.empty() ? "" : ": " + detail)),
          m_problem(std::move(problem)),
          m_detail(std::move(detail)) {}
    const std::string& problem() const { return m_problem; }
    const std::string& detail() const { return m_detail; }

private:
    std::string m_problem;
    std::string m_detail;
};

struct ErrorText {
    std::string key;  // in the `errors` namespace
    TextArgs args;
    bool operator==(const ErrorText&) const = default;
};

// Which `errors` text the user reads for a failure.
ErrorText errorText(const std::exception& e);
ErrorText errorText(const std::exception_ptr& e);

}  // namespace app
