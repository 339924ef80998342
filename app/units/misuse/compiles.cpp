// Control: the same header and flags as the misuse snippets, used correctly.
// If this stops compiling, every misuse test would pass for the wrong reason.
#include "app/units/money.h"

int main() {
    const app::Paise rate{3333};
    const app::MilliQty qty{1500};
    app::Paise total = app::amountOf(rate, qty) + rate * 2 - (-rate);
    total += app::applyRate(total, app::BasisPoints{1800});
    return total > app::Paise{0} ? 0 : 1;
}
