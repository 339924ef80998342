/*
 * Must fail to compile: IntUnit never converts to an integer.
 */
#include <cstdint>

#include "app/units/money.h"

int main() {
    [[maybe_unused]] std::int64_t n = app::Paise{5};
}
