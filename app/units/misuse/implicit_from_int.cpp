/*
 * Must fail to compile: the int64 constructor is explicit.
 */
#include "app/units/money.h"

int main() {
    [[maybe_unused]] app::Paise p = 5;
}
