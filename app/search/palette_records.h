#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/db/book.h"

namespace app::search {

// What Go-to reads from the company book: parties and items not deleted, the
// newest 2000 bills, and the feature switches that are on.
struct PaletteRecords {
    struct Party {
        std::int64_t id = 0;
        std::string name, nameLocal, phone, gstin, lastUsedAt;
        std::int64_t useCount = 0;
    };
    struct Item {
        std::int64_t id = 0;
        std::string name, nameLocal, aliases, sku, barcode, unit, lastUsedAt;
        std::int64_t useCount = 0;
    };
    struct Bill {
        std::int64_t id = 0;
        std::string type, number, date;
    };
    std::vector<Party> parties;
    std::vector<Item> items;
    std::vector<Bill> bills;
    std::vector<std::string> switchesOn;
};

inline constexpr std::size_t kPaletteBills = 2000;
PaletteRecords readPaletteRecords(app::db::Conn& book);

}  // namespace app::search
