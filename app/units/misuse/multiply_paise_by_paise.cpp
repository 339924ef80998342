/*
 * Must fail to compile: operator* takes only integral factors.
 */
#include "app/units/money.h"

int main() {
    [[maybe_unused]] auto x = app::Paise{1} * app::Paise{1};
}
