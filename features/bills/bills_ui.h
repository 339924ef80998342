#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "app/sale/bill_list.h"
#include "app/units/money.h"
#include "shell/ui_context.h"

namespace features::bills {

QString billsText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});
QString money(app::Paise amount);
// "Bill", "Quotation", … for a voucher's type code.
QString docName(const shell::UiContext& ui, std::string_view typeCode);
QString docName(const shell::UiContext& ui, app::sale::DocType type);
// "Udhaar ₹20.00", "Paid", …; empty for no badge.
QString badgeText(const shell::UiContext& ui, const app::sale::Badge& badge);
// "14 Dec 2026"; `withWeekday` puts the weekday in front and leaves out the year.
enum class DayShown { Plain, WithWeekday };
QString dayText(const shell::UiContext& ui, const std::string& date, DayShown style = DayShown::Plain);
bool userMay(const shell::ScreenContext& ctx, std::string_view permission);
// The change descriptions of the posting engine, in the interface language.
app::posting::TextOf changeTexts(const shell::UiContext& ui);

}  // namespace features::bills

namespace features::bills {

// F12: the newest sale document that stands goes to the print dialog. `say`
// gets the words for the screen: that it went to the printer (only when the
// dialog was accepted), or that there is nothing to print.
void printLastBill(const shell::ScreenContext& ctx, QWidget* screen, std::function<void(const QString&)> say);

// The voucher on `paper` ("a4", "a5", "80mm", "58mm"; empty for the shop's
// setting) through the print dialog; true when it was handed to the printer.
void printBill(const shell::ScreenContext& ctx, QWidget* screen, std::int64_t voucherId, std::string paper,
               std::function<void(const QString&)> say);

}  // namespace features::bills
