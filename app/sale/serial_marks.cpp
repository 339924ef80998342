/*
 * Marks the serial numbers on a voucher's lines in item_serials. markSerials reads the voucher's
 * type and source document and decides whether the voucher sells goods or takes them back. It then
 * looks up each serial of each line by item, and updates that serial's status and out_line_id.
 * soldElsewhere is consulted only on a sale's Apply, to find who already holds a sold number.
 */
#include "app/sale/serial_marks.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "app/core/json.h"

namespace app::sale {

namespace {

// Any value that decodes to something other than a JSON array yields no serials, and non-string
// entries in the array are skipped.
std::vector<std::string> serialsOf(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    const auto list = decodeJson(text, nlohmann::json::array());
    if (!list.is_array()) return out;
    for (const auto& s : list)
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

// Someone else holds the number when it is sold on a line of a live document
// other than this one and the one it was made from.
bool soldElsewhere(db::Tx& tx, std::optional<std::int64_t> outLineId, std::int64_t voucherId,
                   std::optional<std::int64_t> sourceId) {
    // A sold number with no recorded out line belongs to nobody, so selling it is allowed.
    if (!outLineId) return false;
    const auto owner = tx.select(R"(
        SELECT v.id, v.status
        FROM voucher_lines l
        JOIN vouchers v ON v.id = l.voucher_id
        WHERE l.id = ?)",
                                 {*outLineId});
    if (owner.empty()) return false;
    const auto ownerId = owner[0]["id"].toInt();
    // For example, a bill made from challan 7 can re-sell a number held on challan 7's line, but
    // not one held on live voucher 9's line; a line on a voucher that is not active holds nothing.
    return ownerId != voucherId && ownerId != sourceId && owner[0]["status"].toText() == "active";
}

}  // namespace

void markSerials(db::Tx& tx, std::int64_t voucherId, SerialMark mark) {
    const auto header = tx.select(R"(
        SELECT type, reference_voucher_id
        FROM vouchers
        WHERE id = ?)",
                                  {voucherId});
    if (header.empty()) return;
    const std::string type = header[0]["type"].toText();
    const auto sourceId = header[0]["reference_voucher_id"].optInt();
    // Every other type returns just below, so documents that move no goods touch no serial.
    const bool sells = type == "sale" || type == "delivery_challan";
    const bool takesBack = type == "credit_note";
    if (!sells && !takesBack) return;

    const auto lines = tx.select(R"(
        SELECT id, item_id, serials
        FROM voucher_lines
        WHERE voucher_id = ?
          AND item_id IS NOT NULL
          AND serials IS NOT NULL
        ORDER BY line_no, id)",
                                 {voucherId});
    for (const auto& line : lines) {
        const std::int64_t lineId = line["id"].toInt();
        const std::int64_t itemId = line["item_id"].toInt();
        for (const auto& serial : serialsOf(line["serials"].optText())) {
            const auto found = tx.select(R"(
                SELECT id, status, out_line_id
                FROM item_serials
                WHERE item_id = ?
                  AND serial = ?)",
                                         {itemId, serial});
            // A serial the item has no record of is skipped, not created.
            if (found.empty()) continue;
            const auto serialId = found[0]["id"].toInt();
            const std::string status = found[0]["status"].toText();
            const auto outLine = found[0]["out_line_id"].optInt();
            if (mark == SerialMark::Apply && sells) {
                // Re-applying the same voucher after an edit passes, since its own line is
                // excluded; a number marked returned or in stock sells freely.
                if (status == "sold" && soldElsewhere(tx, outLine, voucherId, sourceId))
                    throw AppError("serialAlreadySold", {{"serial", serial}});
                tx.execute(R"(
                    UPDATE item_serials
                    SET status = 'sold', out_line_id = ?
                    WHERE id = ?)",
                           {lineId, serialId});
            } else if (mark == SerialMark::Apply) {
                tx.execute(R"(
                    UPDATE item_serials
                    SET status = 'returned', out_line_id = NULL
                    WHERE id = ?)",
                           {serialId});
            } else if (sells ? status == "sold" && outLine == lineId : status == "returned") {
                // Only what this voucher marked: a number sold since on
                // another bill stays with that bill.
                tx.execute(R"(
                    UPDATE item_serials
                    SET status = 'in_stock', out_line_id = NULL
                    WHERE id = ?)",
                           {serialId});
            }
        }
    }
}

}  // namespace app::sale
