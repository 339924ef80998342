/*
 * Must fail to compile: operator* refuses a fractional factor.
 */
#include "app/units/money.h"

int main() {
    [[maybe_unused]] auto x = app::Paise{100} * 1.5;
}
