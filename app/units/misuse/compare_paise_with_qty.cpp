/*
 * Must fail to compile: Paise and MilliQty have no shared ==.
 */
#include "app/units/money.h"

int main() {
    [[maybe_unused]] bool b = app::Paise{1} == app::MilliQty{1};
}
