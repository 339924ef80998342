/*
 * Shared helpers for the bill screens: wording from the "bills" text group, rupee amounts, names
 * for document types and badges, dates in the interface language, and a check that the signed-in
 * user holds a permission. The two print helpers load data on the current book through
 * onCurrentBook, then finish in a callback on the screen side. That callback reports a load error
 * or an empty result through `say`, picks the paper, lays out the bill and hands it to the print
 * dialog. printLastBill first finds the newest printable bill id, then calls printBill with an
 * empty paper so the shop's own setting applies.
 */
#include "features/bills/bills_ui.h"

#include "app/core/clock.h"
#include "app/text/date_format.h"
#include "app/units/format.h"
#include "app/users/users.h"

namespace features::bills {

// Every key is looked up in the "bills" group; `args` passes straight through to fill the text's
// named values.
QString billsText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("bills", key, args);
}

// Amounts always go through the shared money formatter with the rupee currency, so every bill
// screen shows paise the same way.
QString money(app::Paise amount) { return QString::fromStdString(app::units::formatMoney(amount, app::units::kInr)); }

QString docName(const shell::UiContext& ui, std::string_view typeCode) {
    // A code that maps to a known type gets its translated name. Any other code is shown as the
    // raw code, so an unknown type still shows something instead of a blank.
    if (const auto type = app::sale::docTypeFromCode(typeCode)) return docName(ui, *type);
    return QString::fromUtf8(typeCode.data(), static_cast<int>(typeCode.size()));
}

QString docName(const shell::UiContext& ui, app::sale::DocType type) {
    using app::sale::DocType;
    switch (type) {
        case DocType::Quotation:
            return billsText(ui, "docQuotation");
        case DocType::Proforma:
            return billsText(ui, "docProforma");
        case DocType::SalesOrder:
            return billsText(ui, "docSalesOrder");
        case DocType::DeliveryChallan:
            return billsText(ui, "docDeliveryChallan");
        case DocType::CreditNote:
            return billsText(ui, "docCreditNote");
        case DocType::Sale:
            // Sale breaks out of the switch so that the return below covers both Sale and any
            // value not listed here.
            break;
    }
    return billsText(ui, "docSale");
}

QString badgeText(const shell::UiContext& ui, const app::sale::Badge& badge) {
    using app::sale::BadgeKind;
    switch (badge.kind) {
        case BadgeKind::Cancelled:
            return billsText(ui, "badgeCancelled");
        case BadgeKind::Converted:
            return billsText(ui, "badgeConverted");
        case BadgeKind::Udhaar:
            // The udhaar badge passes the raw count of its amount as "amount" for the text to
            // place.
            return billsText(ui, "badgeUdhaar", {{"amount", badge.udhaar.count()}});
        case BadgeKind::Paid:
            return billsText(ui, "badgePaid");
        case BadgeKind::None:
            break;
    }
    // None, and any kind not listed above, gives an empty string, which callers treat as no badge.
    return {};
}

QString dayText(const shell::UiContext& ui, const std::string& date, DayShown style) {
    using namespace app::text;
    // A string that is not a calendar date is shown as it is. Otherwise the fixed positions read
    // characters 0–3 as the year, 5–6 as the month and 8–9 as the day.
    if (!app::isCalendarDate(date)) return QString::fromStdString(date);
    const CalendarDate d{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
    // WithWeekday shows a short weekday and leaves out the year; Plain shows the year and no
    // weekday.
    const bool weekday = style == DayShown::WithWeekday;
    return QString::fromStdString(formatDate(ui.language.get(), d,
                                             {DayStyle::Numeric, MonthStyle::Short,
                                              weekday ? YearStyle::Omit : YearStyle::Numeric,
                                              weekday ? WeekdayStyle::Short : WeekdayStyle::Omit, HourStyle::Omit}));
}

bool userMay(const shell::ScreenContext& ctx, std::string_view permission) {
    // False when no user is signed in or the user is not active, whatever the role would allow.
    return ctx.user && ctx.user->isActive && app::users::hasPermission(ctx.user->role, permission);
}

app::posting::TextOf changeTexts(const shell::UiContext& ui) {
    // The returned function holds a pointer to the language object, not a copy, so that object
    // must outlive it. Each lookup uses the language as it is at the time of the call.
    app::text::CurrentLanguage* language = &ui.language;
    return [language](std::string_view key, const app::TextArgs& args) { return language->text("bills", key, args); };
}

}  // namespace features::bills

#include "app/print/print_data.h"
#include "print/bill_layout.h"
#include "print/bill_painter.h"
#include "shell/async.h"

namespace features::bills {

void printBill(const shell::ScreenContext& ctx, QWidget* screen, std::int64_t voucherId, std::string paper,
               std::function<void(const QString&)> say) {
    // The language is read now and passed to the loader, so the print data is built in the
    // language that was active when printing was asked for.
    const auto language = ctx.ui.language.get();
    // The context is copied because the callback runs later, after this call has returned.
    shell::UiContext ui = ctx.ui;
    shell::onCurrentBook<std::optional<app::print::BillPrintData>>(
        ctx.ui.current, screen,
        [voucherId, language](app::db::Session& s) { return app::print::billPrintData(s, voucherId, language); },
        [ui, screen, paper, say](auto& result) {
            std::optional<app::print::BillPrintData> data;
            try {
                // get() rethrows whatever the loader threw, and the catch turns it into the
                // screen's error wording.
                data = result.get();
            } catch (...) {
                say(ui.errorText(std::current_exception()));
                return;
            }
            // No print data for this voucher gives the same "nothing to print" message as an empty
            // book.
            if (!data) {
                say(billsText(ui, "noBillToPrint"));
                return;
            }
            // An explicit paper wins and an empty one falls back to the shop's setting. A code
            // that paperFromCode does not recognise prints on the 80 mm roll.
            const auto chosen = app::print::paperFromCode(paper.empty() ? data->settings.paper : paper)
                                    .value_or(app::print::Paper::Roll80);
            const auto layout = print::billLayout(*data, chosen, ui.language.texts());
            // Only an accepted dialog reports "sent to printer"; a cancelled dialog says nothing.
            if (print::printWithDialog(layout, screen)) say(billsText(ui, "sentToPrinter"));
        });
}

void printLastBill(const shell::ScreenContext& ctx, QWidget* screen, std::function<void(const QString&)> say) {
    shell::UiContext ui = ctx.ui;
    // The whole context is copied because the callback passes it on to printBill after this
    // function has returned.
    const shell::ScreenContext copy = ctx;
    shell::onCurrentBook<std::optional<std::int64_t>>(
        ctx.ui.current, screen, [](app::db::Session& s) { return app::print::lastPrintableBill(s); },
        [copy, ui, screen, say](auto& result) {
            std::optional<std::int64_t> id;
            try {
                id = result.get();
            } catch (...) {
                say(ui.errorText(std::current_exception()));
                return;
            }
            if (!id) {
                say(billsText(ui, "noBillToPrint"));
                return;
            }
            // A second round trip: the found id is printed with an empty paper, so the shop's
            // paper setting decides.
            printBill(copy, screen, *id, {}, say);
        });
}

}  // namespace features::bills
