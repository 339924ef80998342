/*
 * Shows the bill's figures under the lines and takes the bill discount and the coupon the cashier
 * types. The constructor lays out fixed rows for items, discount entry, bill discount, offers,
 * free goods, coupon, tax, round off, total and a GST-included caption. setTotals fills these rows
 * from BillTotals, grows the offer and free-goods rows when needed, and hides rows it has no
 * figure for. setDiscount and setCoupon write the state back into the inputs, with the quiet flag
 * holding back echoes. Typed values leave only through discountChanged and couponChanged.
 */
#include "features/sale/totals_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/units/format.h"
#include "shell/chips.h"
#include "shell/labels.h"
#include "shell/number_field.h"
#include "shell/theme.h"

namespace features::sale {

namespace {

using app::sale::DiscountKind;

// The same lookup as the sale_ui helper, kept local to this file.
QString saleText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {}) {
    return ui.text("sale", key, args);
}

// Money here uses the kInr format, not the kInr2 format the sale_ui money helper uses.
QString moneyText(app::Paise amount) { return QString::fromStdString(app::units::formatMoney(amount, app::units::kInr)); }

// "1.5 kg": the unit as the stock pages name it, a code they do not know as it is.
std::string quantityText(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unit) {
    // The unit is looked up as "unit_<code>" in the stock group, and only the English texts are
    // checked. A code with no English entry shows as the code itself, e.g. "bx" stays "bx".
    const std::string key = "unit_" + unit;
    const std::string name =
        ui.language.texts().hasText(app::text::Language::En, "stock", key) ? ui.language.text("stock", key) : unit;
    return app::units::formatQuantity(qty, decimals) + " " + name;
}

// Chip keys for the two discount kinds. The chip row reports one of them as its current choice.
constexpr char kAmount[] = "amount";
constexpr char kPercent[] = "percent";

// A label on the left and its figure on the right.
struct Row {
    QWidget* row = nullptr;
    QLabel* label = nullptr;
    QLabel* figure = nullptr;
};

// Builds one row in its own widget and appends it to into. The label takes the stretch, so the
// figures line up at the right. A null name leaves object names for the caller to set.
Row makeRow(QWidget* parent, QVBoxLayout* into, const char* name) {
    Row r;
    r.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(r.row);
    shell::spaceLayout(layout, 0, 2);
    r.label = shell::plainLabel("", r.row);
    r.figure = shell::plainLabel("", r.row);
    // Figures do not wrap, so an amount stays on one line.
    r.figure->setWordWrap(false);
    r.figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (name) {
        r.row->setObjectName(name);
        r.label->setObjectName(QString(name) + "Label");
        r.figure->setObjectName(QString(name) + "Figure");
    }
    layout->addWidget(r.label, 1);
    layout->addWidget(r.figure);
    into->addWidget(r.row);
    return r;
}

// Text is set only when it differs, so an unchanged row is left untouched. Setting a row also
// shows it, which undoes any earlier hide.
void setRow(Row& r, const QString& label, const QString& figure) {
    if (r.label->text() != label) r.label->setText(label);
    if (r.figure->text() != figure) r.figure->setText(figure);
    r.row->setVisible(true);
}

}  // namespace

struct TotalsPanel::Impl {
    shell::UiContext ui;
    QVBoxLayout* layout = nullptr;
    // Fixed rows. The offer rows and free-goods labels below are added as bills need more of them,
    // then reused by index; this code only adds to them.
    Row items, discountAmount, tax, roundOff, total;
    QWidget* discountRow = nullptr;
    shell::ChipRow* kind = nullptr;
    shell::NumberField* amount = nullptr;
    shell::NumberField* percent = nullptr;
    QVBoxLayout* offerBox = nullptr;
    std::vector<Row> offers;
    QVBoxLayout* freeBox = nullptr;
    std::vector<QLabel*> free;
    QLabel* inclusive = nullptr;
    QWidget* couponRow = nullptr;
    QLineEdit* coupon = nullptr;
    // The active kind. It decides field() and which field's typing is passed on.
    DiscountKind discountKind = DiscountKind::Amount;
    bool quiet = false;  // while the state is shown, typed values are not echoed back

    explicit Impl(const shell::UiContext& u) : ui(u) {}
    QString text(std::string_view key, const app::TextArgs& args = {}) const { return saleText(ui, key, args); }
    // The input for the current kind. The other one is hidden and kept at 0.
    shell::NumberField* field() const { return discountKind == DiscountKind::Percent ? percent : amount; }
};

TotalsPanel::TotalsPanel(const shell::UiContext& ui, QWidget* parent) : QWidget(parent), d(new Impl(ui)) {
    setObjectName("totalsPanel");
    shell::markCard(this);
    d->layout = new QVBoxLayout(this);
    shell::spaceLayout(d->layout, 3, 1);

    d->items = makeRow(this, d->layout, "itemsTotal");

    d->discountRow = new QWidget(this);
    d->discountRow->setObjectName("discountRow");
    auto* discount = new QHBoxLayout(d->discountRow);
    shell::spaceLayout(discount, 0, 2);
    discount->addWidget(shell::plainLabel(d->text("totalsDiscount"), d->discountRow), 1);
    d->kind = new shell::ChipRow("discountKind", d->discountRow);
    // The chip row starts on rupees, matching the default of discountKind.
    d->kind->setChips({{kAmount, "₹"}, {kPercent, "%"}}, kAmount);
    discount->addWidget(d->kind);
    auto amountOptions = shell::NumberField::money();
    amountOptions.calculator = shell::CalculatorKey::Hidden;
    d->amount = new shell::NumberField(ui, amountOptions, d->discountRow);
    d->amount->setObjectName("discountAmount");
    d->amount->input()->setObjectName("discountAmountInput");
    auto percentOptions = shell::NumberField::rate();
    percentOptions.calculator = shell::CalculatorKey::Hidden;
    d->percent = new shell::NumberField(ui, percentOptions, d->discountRow);
    d->percent->setObjectName("discountPercent");
    d->percent->input()->setObjectName("discountPercentInput");
    // Only the amount field shows at first, since the kind starts as Amount.
    d->percent->hide();
    discount->addWidget(d->amount);
    discount->addWidget(d->percent);
    d->layout->addWidget(d->discountRow);

    d->discountAmount = makeRow(this, d->layout, "billDiscount");
    d->offerBox = new QVBoxLayout;
    shell::spaceLayout(d->offerBox, 0, 1);
    d->layout->addLayout(d->offerBox);
    d->freeBox = new QVBoxLayout;
    shell::spaceLayout(d->freeBox, 0, 1);
    d->layout->addLayout(d->freeBox);

    d->couponRow = new QWidget(this);
    d->couponRow->setObjectName("couponRow");
    auto* coupon = new QHBoxLayout(d->couponRow);
    shell::spaceLayout(coupon, 0, 2);
    coupon->addWidget(shell::plainLabel(d->text("totalsCoupon"), d->couponRow), 1);
    d->coupon = new QLineEdit(d->couponRow);
    d->coupon->setObjectName("coupon");
    d->coupon->setPlaceholderText(d->text("totalsCouponCode"));
    coupon->addWidget(d->coupon);
    // Hidden until setCoupon is called with offered true.
    d->couponRow->hide();
    d->layout->addWidget(d->couponRow);

    d->tax = makeRow(this, d->layout, "taxTotal");
    d->roundOff = makeRow(this, d->layout, "roundOff");
    d->total = makeRow(this, d->layout, "billTotal");
    shell::setTextRole(d->total.label, shell::TextRole::Heading);
    shell::setTextRole(d->total.figure, shell::TextRole::Figure);
    d->inclusive = shell::plainLabel(d->text("totalsGstIncluded"), this, "gstIncluded");
    shell::setTextRole(d->inclusive, shell::TextRole::Caption);
    d->inclusive->setAlignment(Qt::AlignRight);
    d->layout->addWidget(d->inclusive);
    // These rows show only for a non-zero figure, or for tax and inclusive prices, so they start
    // hidden until setTotals decides.
    for (QWidget* row : std::initializer_list<QWidget*>{d->discountAmount.row, d->tax.row, d->roundOff.row, d->inclusive}) row->hide();

    const auto typed = [this](shell::NumberField* field) {
        // Ignores echoes while setDiscount writes the state, changes in the hidden field, and
        // input that does not parse. A valid empty field sends 0.
        if (d->quiet || field != d->field() || !field->isValid()) return;
        emit discountChanged(d->discountKind, field->count().value_or(0));
    };
    connect(d->amount, &shell::NumberField::valueChanged, this, [this, typed] { typed(d->amount); });
    connect(d->percent, &shell::NumberField::valueChanged, this, [this, typed] { typed(d->percent); });
    // Switching between rupees and percent starts the discount again at 0:
    // 10 rupees read as 10% would be a different bill.
    connect(d->kind, &shell::ChipRow::chosen, this, [this] {
        // Any chip other than percent counts as an amount.
        const auto kind = d->kind->current() == kPercent ? DiscountKind::Percent : DiscountKind::Amount;
        if (kind == d->discountKind) return;
        setDiscount(kind, 0);
        emit discountChanged(kind, 0);
    });
    connect(d->coupon, &QLineEdit::textEdited, this, [this](const QString& code) { emit couponChanged(code); });
}

TotalsPanel::~TotalsPanel() {
    // The inputs go first, while what their handlers use is still here: a
    // field being destroyed may still report its last value.
    blockSignals(true);
    // Only direct children are deleted here, before d; their own children go with them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete d;
}

void TotalsPanel::setTotals(const app::sale::BillTotals& totals, app::sale::DocType type, bool priceInclusive,
                            const std::vector<FreeGoods>& freeGoods) {
    // The items row always shows, with the item count and the gross figure.
    setRow(d->items, d->text("totalsItems", {{"count", std::int64_t(totals.itemCount)}}), moneyText(totals.gross));

    // A zero discount hides the row instead of showing a minus zero.
    if (totals.discount > app::Paise{0})
        setRow(d->discountAmount, d->text("totalsBillDiscount"), "−" + moneyText(totals.discount));
    else
        d->discountAmount.row->hide();

    // shown counts the offer rows filled so far. Offers with no saving are skipped, so the rows
    // follow only the offers that save money. E.g. offers of 50, 0 and 20 paise fill rows 0 and 1,
    // and a row 2 from an earlier bill is hidden.
    std::size_t shown = 0;
    for (const auto& carried : totals.offers) {
        if (carried.offer.discount <= app::Paise{0}) continue;
        if (shown == d->offers.size()) {
            d->offers.push_back(makeRow(this, d->offerBox, nullptr));
            // makeRow got no name, so the row and its label are named offerN here; the figure
            // stays unnamed.
            d->offers.back().row->setObjectName(QString("offer%1").arg(shown));
            d->offers.back().label->setObjectName(QString("offer%1Label").arg(shown));
        }
        setRow(d->offers[shown++], QString::fromStdString(carried.offer.name), "−" + moneyText(carried.offer.discount));
    }
    for (std::size_t i = shown; i < d->offers.size(); ++i) d->offers[i].row->hide();

    // Free-goods labels grow the same way: one per entry, reused by index, with any left over
    // hidden.
    for (std::size_t i = 0; i < freeGoods.size(); ++i) {
        if (i == d->free.size()) {
            d->free.push_back(shell::plainLabel("", this));
            d->free.back()->setObjectName(QString("free%1").arg(i));
            shell::setTone(d->free.back(), shell::Tone::Good);
            d->freeBox->addWidget(d->free.back());
        }
        const auto& g = freeGoods[i];
        d->free[i]->setText(d->text("totalsFreeGoods", {{"name", g.offerName},
                                                  {"qty", quantityText(d->ui, g.qty, g.unitDecimals, g.unit)},
                                                  {"item", g.itemName}}));
        d->free[i]->show();
    }
    for (std::size_t i = freeGoods.size(); i < d->free.size(); ++i) d->free[i]->hide();

    // Tax reads IGST for an inter-state bill. Otherwise it reads CGST+SGST, with the rate in the
    // label when sharedGstRate holds one.
    if (totals.hasTax) {
        QString label;
        if (totals.interState) label = d->text("totalsIgst");
        else if (totals.sharedGstRate)
            label = d->text("totalsCgstSgstRate", {{"rate", app::units::formatRate(*totals.sharedGstRate)}});
        else label = d->text("totalsCgstSgst");
        setRow(d->tax, label, moneyText(totals.gst));
    } else {
        d->tax.row->hide();
    }

    if (totals.roundOff != app::Paise{0}) {
        // The sign goes into the text and the amount is formatted from its size. A round off of
        // −37 paise shows "−" followed by 37 paise formatted.
        const bool up = totals.roundOff > app::Paise{0};
        const app::Paise size{up ? totals.roundOff.count() : -totals.roundOff.count()};
        setRow(d->roundOff, d->text("totalsRoundOff"), (up ? "+" : "−") + moneyText(size));
    } else {
        d->roundOff.row->hide();
    }

    // A credit note labels its total with totalsToReturn, and every other document type uses
    // totalsTotal.
    setRow(d->total, d->text(type == app::sale::DocType::CreditNote ? "totalsToReturn" : "totalsTotal"), moneyText(totals.total));
    // The GST-included caption shows only when there is tax and the prices include it.
    d->inclusive->setVisible(totals.hasTax && priceInclusive);
}

void TotalsPanel::setDiscount(DiscountKind kind, std::int64_t value) {
    // quiet stops the valueChanged handlers from sending the state back out as a discountChanged.
    d->quiet = true;
    d->discountKind = kind;
    // If setChips reports chosen, the chosen handler finds the kind equal to discountKind and
    // returns without resetting.
    d->kind->setChips({{kAmount, "₹"}, {kPercent, "%"}}, kind == DiscountKind::Percent ? kPercent : kAmount);
    // Focus is checked before the swap, because hiding the focused field drops its focus. It is
    // given to the field now shown.
    const bool hadFocus = d->amount->input()->hasFocus() || d->percent->input()->hasFocus();
    d->amount->setVisible(kind == DiscountKind::Amount);
    d->percent->setVisible(kind == DiscountKind::Percent);
    // What the cashier is typing ("10." on the way to "10.5") stays as typed
    // while it means the same value.
    for (auto* f : {d->amount, d->percent}) {
        // The inactive field is held at 0. A wanted 0 clears the field rather than writing a 0
        // into it.
        const std::int64_t wanted = f == d->field() ? value : 0;
        if (f->count().value_or(0) != wanted) f->setCount(wanted == 0 ? std::nullopt : std::optional(wanted));
    }
    if (hadFocus) d->field()->input()->setFocus();
    d->quiet = false;
}

void TotalsPanel::setCoupon(bool offered, const std::string& code) {
    d->couponRow->setVisible(offered);
    const auto text = QString::fromStdString(code);
    // Compared trimmed, so a code typed with a trailing space is not overwritten by the same code
    // held trimmed.
    if (d->coupon->text().trimmed() != text.trimmed()) d->coupon->setText(text);
}

void TotalsPanel::focusDiscount() {
    // Focuses the field for the current kind and selects its text, so typing replaces the old
    // discount.
    auto* input = d->field()->input();
    input->setFocus(Qt::ShortcutFocusReason);
    input->selectAll();
}

}  // namespace features::sale
