#include "app/text/error_message.h"

#include "app/core/errors.h"

namespace app::text {

namespace {

std::string word(const ErrorText& e, Language language, const Texts& texts) {
    // English has every key; a key it lacks is a slip in the core, and the
    // user should read "Something went wrong", not a camel-case key.
    if (!texts.hasText(Language::En, kErrorsNamespace, e.key))
        return texts.text(language, kErrorsNamespace, "generic");
    return texts.text(language, kErrorsNamespace, e.key, e.args);
}

}  // namespace

std::string errorMessage(const std::exception& error, Language language, const Texts& texts) {
    return word(errorText(error), language, texts);
}

std::string errorMessage(const std::exception_ptr& error, Language language, const Texts& texts) {
    return word(errorText(error), language, texts);
}

}  // namespace app::text
