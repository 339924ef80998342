#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/db/book.h"

namespace app::sale {

// The settings the bill screen reads when it opens.
struct BillSettings {
    bool roundOff = true;
    bool priceInclusive = true;
    std::string walkInName = "Walk-in";
    bool allowNegativeStock = true;
    std::string paper = "80mm";  // "a4", "a5", "58mm" or "80mm"
    std::string footer;
    std::map<std::string, bool> switches;  // feature switch key → on
    bool switchOn(const std::string& key) const {
        const auto it = switches.find(key);
        return it != switches.end() && it->second;
    }
    bool operator==(const BillSettings&) const = default;
};

// A stored value of the wrong kind reads as the default.
BillSettings loadBillSettings(db::Conn& book);

// The shop as the bill and its printout name it.
struct ShopInfo {
    std::string name, nameLocal, gstin;
    std::string stateCode = "27";  // when the company has none
    std::string address, city, pincode, phone, upiId;
    std::string upiQr;  // a data address of an image, else empty
    bool isPractice = false;
    bool operator==(const ShopInfo&) const = default;
};

ShopInfo loadShopInfo(db::Conn& book);

enum class CustomFieldKind { Text, Number, Date };

struct CustomBillField {
    std::int64_t id = 0;
    std::string label;
    CustomFieldKind kind = CustomFieldKind::Text;
    bool printOnBill = true;
    bool operator==(const CustomBillField&) const = default;
};

// The shop's own bill fields not in the trash, by `sort` then id. A list
// field is typed as text.
std::vector<CustomBillField> loadCustomBillFields(db::Conn& book);

}  // namespace app::sale
