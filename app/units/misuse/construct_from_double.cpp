/*
 * Must fail to compile: the floating-point constructor is deleted.
 */
#include "app/units/money.h"

int main() {
    const double rupees = 2.5;
    [[maybe_unused]] app::Paise p(rupees * 100);
}
