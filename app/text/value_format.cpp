/*
 * Turns an integer placeholder value into text according to its format name: paise for the `inr`
 * forms, milli-units for `qty`, and Indian grouping for `num` and a bare count.
 */
#include "app/text/value_format.h"

#include "app/units/format.h"

namespace app::text {

std::string formatValue(std::int64_t value, std::string_view name, std::string_view format) {
    if (format == "inr") return units::formatMoney(Paise{value}, units::kInr);
    if (format == "inr0") return units::formatMoney(Paise{value}, units::kInr0);
    if (format == "inr2") return units::formatMoney(Paise{value}, units::kInr2);
    if (format == "qty") return units::formatQuantity(MilliQty{value});
    // A bare {count} is grouped too: "1,200 bills", never "1200 bills".
    if (format == "num" || (format.empty() && name == "count"))
        return units::formatNumber(units::Decimal{value, 0});
    // Any other format, or none, prints the plain number, so "{number}" with 12345 gives "12345".
    return std::to_string(value);
}

}  // namespace app::text
