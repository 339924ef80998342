#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::company {

struct Company {
    std::string name;
    std::string nameLocal;
    std::string gstin;
    std::string gstScheme;  // regular, composition, unregistered
    std::string stateCode;
    std::string phone;
    std::string shopType;
    std::string booksBegin;
    bool isPractice = false;
    // The other shop types it also sells as, kept to the ids still known for
    // its main type; an unreadable list reads as none.
    std::vector<std::string> alsoSells;
};

Company readCompany(db::Conn& book);

// A GSTIN entered for an unregistered shop makes it regular; removing the
// GSTIN makes it unregistered; anything else keeps the scheme.
std::string nextGstScheme(const std::string& scheme, const std::string& newGstin);

struct CompanyIdentity {
    std::string name;
    std::string nameLocal;
    std::string gstin;
    std::string stateCode;
    std::string phone;
};
// The edit wizard's update of the company row; the caller renames the app-book row.
void updateCompanyIdentity(db::Tx& tx, const CompanyIdentity& identity, const Clock& clock);

enum class FieldEntity { Bill, Item, Party };
enum class FieldKind { Text, Number, Date, List };
enum class FromShopType { No, Yes };

struct CustomField {
    std::int64_t id = 0;
    FieldEntity entity = FieldEntity::Bill;
    std::string label;
    FieldKind kind = FieldKind::Text;
    std::string options;
    bool printOnBill = true;
    bool fromShopType = false;
};

// Labels are a field's identity within its entity, compared without letter
// case: adding one that exists (deleted or not) gives back the existing id,
// bringing it back when deleted.
std::int64_t addCustomField(db::Conn& book, FieldEntity entity, const std::string& label,
                            FieldKind kind, FromShopType origin, const Clock& clock);
std::vector<CustomField> customFields(db::Conn& book, FieldEntity entity);

struct Branch {
    std::int64_t id = 0;
    std::string name;
    bool isDefault = false;
};
std::int64_t addBranch(db::Conn& book, const std::string& name, const Clock& clock);
// Listed with the default first, then by name.
std::vector<Branch> branches(db::Conn& book);
std::int64_t addDepartment(db::Conn& book, const std::string& name,
                           std::optional<std::int64_t> branchId, const Clock& clock);
std::vector<std::pair<std::int64_t, std::string>> departments(db::Conn& book);

}  // namespace app::company
