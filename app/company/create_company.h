#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/company/chart.h"
#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/text/texts.h"

namespace app::company {

enum class Practice { No, Yes };

struct CompanyDetails {
    std::string name;
    std::string nameLocal;
    std::string gstin;      // empty for an unregistered shop
    std::string stateCode;  // two digits
    std::string address;
    std::string city;
    std::string district;
    std::string pincode;
    std::string phone;
    std::string shopType;    // empty when not chosen
    std::string booksBegin;  // empty means today
    Practice practice = Practice::No;
    std::string ownerName;
    std::string ownerPin;
    // Names of the default accounts and godown in the shop's language (the
    // `names` texts); Hindi when not given.
    LocalName localName;
};

// The units every new book starts with, ids 1 to 13.
struct DefaultUnit {
    int id;
    std::string_view code, name, nameHi;
    int decimals;
    std::string_view uqc;
};
std::span<const DefaultUnit> defaultUnits();

// Fills a new, migrated company book in one transaction: the company row,
// its first year, the chart of accounts, units, the shop godown, the voucher
// series, the feature switches of its type, role rights, `setup.done` and the
// owner.
void createCompany(db::Tx& tx, const CompanyDetails& details, const Clock& clock);

// Local names of the default accounts from the `names` texts of the shop's
// language; English and Hinglish shops get the Hindi names, which are in the
// local script. `texts` must outlive the result.
LocalName localNames(const text::Texts& texts, text::Language language);

// The keys of the switches a new book of this shop type starts with.
std::vector<std::string_view> initialSwitches(std::string_view shopType);

}  // namespace app::company
