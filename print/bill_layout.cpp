/*
 * Turns a bill's print data into a BillLayout: a list of pages, each holding positioned pieces of
 * text, rules, boxes, pictures and stamps, for a chosen paper. Builder picks page size, margins
 * and font sizes for the paper. It then either flows the A4/A5 sections down fixed-height pages or
 * stacks the roll receipt on one page whose height is set at the end. Each section is first drawn
 * into a Block laid out from y = 0, and place() moves it under the running cursor m_y, opening a
 * new page when it does not fit. Text is broken into lines by wrapText before it is placed.
 */
#include "print/bill_layout.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/clock.h"
#include "app/tax/states.h"
#include "app/text/date_format.h"
#include "app/units/format.h"
#include "print/fonts/bundled_fonts.h"

namespace print {

namespace {

using app::Paise;
using app::print::BillPrintData;
using app::print::Paper;
using app::text::Language;
namespace units = app::units;

// Room above and below a line for the marks of Indian scripts, which reach
// well past the Latin ascender and descender.
constexpr double kLineFactor = 1.45;

// Every font comes from bundledFont() with a pixel size. Hinting is turned off so that widths
// measured with QFontMetricsF are not snapped to the pixel grid.
QFont makeFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = bundledFont();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Line pitch is the pixel size times kLineFactor, rounded up: a 32 px body font gets ceil(46.4) =
// 47, and a 27 px small font gets ceil(39.15) = 40.
double lineHeight(const QFont& font) { return std::ceil(font.pixelSize() * kLineFactor); }

// Width the text would take on one unwrapped line in this font; used to size table columns and
// amount fields.
double advance(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Pieces laid out from y = 0; placed on a page as a whole.
struct Block {
    // Positions are relative to the block's own top-left; place() or append() shift them.
    std::vector<Piece> pieces;
    // Lowest y any piece has reached; only ever raised, through grow() or by callers adding
    // trailing space.
    double height = 0;

    void grow(double bottom) { height = std::max(height, bottom); }

    // Returns the y below the text.
    double text(double x, double y, double width, const QString& text, const QFont& font,
                Qt::Alignment align = Qt::AlignLeft, Ink ink = Ink::Text) {
        // Each wrapped line gets its own piece, one line pitch tall and the full width wide, with
        // vertical centring added to the given alignment. Empty or blank text yields no lines, so
        // y comes back unchanged, though grow(y) still lifts the height to it.
        const double step = lineHeight(font);
        for (const QString& line : wrapText(text, font, width)) {
            Piece p;
            p.kind = Piece::Kind::Text;
            p.rect = QRectF(x, y, width, step);
            p.text = line;
            p.font = font;
            p.align = align | Qt::AlignVCenter;
            p.ink = ink;
            pieces.push_back(std::move(p));
            y += step;
        }
        grow(y);
        return y;
    }
    // A rule is a piece as tall as its pen width, so the block's height counts the stroke; dashed
    // only changes the kind.
    void rule(double x, double y, double width, double pen = 2, Ink ink = Ink::Text, bool dashed = false) {
        Piece p;
        p.kind = dashed ? Piece::Kind::DashedRule : Piece::Kind::Rule;
        p.rect = QRectF(x, y, width, pen);
        p.penWidth = pen;
        p.ink = ink;
        pieces.push_back(std::move(p));
        grow(y + pen);
    }
    // The box adds no text; the block height grows to the rectangle's bottom edge.
    void box(const QRectF& rect, double pen = 2) {
        Piece p;
        p.kind = Piece::Kind::Box;
        p.rect = rect;
        p.penWidth = pen;
        pieces.push_back(std::move(p));
        grow(rect.bottom());
    }
    // The image is stored in the piece; a null image still takes up its rectangle.
    void picture(const QRectF& rect, const QImage& image) {
        Piece p;
        p.kind = Piece::Kind::Picture;
        p.rect = rect;
        p.picture = image;
        pieces.push_back(std::move(p));
        grow(rect.bottom());
    }
    // Copies the other block's pieces shifted by (dx, dy). The height becomes at least dy plus the
    // other block's height, so trailing space that block reserved with no piece in it is kept.
    void append(const Block& other, double dx, double dy) {
        for (Piece p : other.pieces) {
            p.rect.translate(dx, dy);
            pieces.push_back(std::move(p));
        }
        grow(dy + other.height);
    }
};

// An empty optional gives a null QImage, which callers test with isNull() to skip the logo or QR.
// Only a format of "png" is read as PNG; anything else is read as JPEG.
QImage imageOf(const std::optional<app::print::Picture>& picture) {
    if (!picture) return {};
    QImage image;
    // A picture that does not decode is left off; the bill still prints.
    image.loadFromData(picture->bytes.data(), static_cast<int>(picture->bytes.size()),
                       picture->format == "png" ? "PNG" : "JPEG");
    return image;
}

struct Sizes {
    // Pixel sizes in the order body, small, shop name, title, grand total, matching the brace
    // lists in the constructor.
    int body, small, shop, title, total;
};

// Holds the state for one layout: the bill data and texts by reference, the paper, the growing
// BillLayout, the cursor m_y, and the fonts made once per paper. billLayout() constructs it and
// calls build() on it once.
class Builder {
public:
    Builder(const BillPrintData& data, Paper paper, const app::text::Texts& texts)
        : m_d(data), m_paper(paper), m_texts(texts) {
        m_layout.paper = paper;
        m_layout.copies = data.settings.copies;
        // A4 and A5 have a fixed height. The roll papers start with height 0, and buildRoll() sets
        // the height from the content at the end.
        switch (paper) {
        case Paper::A4:
            m_layout.pageSize = {2100, 2970};
            m_marginX = m_marginY = 120;
            m_size = {32, 27, 56, 44, 38};
            break;
        case Paper::A5:
            m_layout.pageSize = {1480, 2100};
            m_marginX = m_marginY = 80;
            m_size = {28, 24, 46, 38, 33};
            break;
        case Paper::Roll80:
            m_layout.pageSize = {800, 0};
            m_marginX = m_marginY = 40;
            m_size = {30, 26, 42, 34, 40};
            break;
        case Paper::Roll58:
            m_layout.pageSize = {580, 0};
            m_marginX = 30;
            m_marginY = 25;
            m_size = {26, 23, 36, 30, 34};
            break;
        }
        // Content width between the side margins: 2100 - 2 × 120 = 1860 on A4, and 580 - 2 × 30 =
        // 520 on the narrower roll.
        m_width = m_layout.pageSize.width() - 2 * m_marginX;
        m_body = makeFont(m_size.body);
        m_bodyBold = makeFont(m_size.body, QFont::DemiBold);
        m_small = makeFont(m_size.small);
        m_smallBold = makeFont(m_size.small, QFont::DemiBold);
        m_shopFont = makeFont(m_size.shop, QFont::Bold);
        m_titleFont = makeFont(m_size.title, QFont::Bold);
        m_totalFont = makeFont(m_size.total, QFont::Bold);
        // The layout's title is the translated document title, a space, then the bill number.
        m_layout.title = title() + " " + qs(m_d.number);
    }

    BillLayout build() {
        // Stamps go on after all pages exist, so every page gets one, including pages the items
        // table added. m_layout is moved out, so the builder holds no layout afterwards.
        if (app::print::isRoll(m_paper)) buildRoll();
        else buildPage();
        addStamps();
        return std::move(m_layout);
    }

private:
    bool hindi() const { return m_d.language == Language::Hi; }
    // Looks up a key in the "print" section for the bill's language, filling in the named
    // arguments.
    QString t(std::string_view key, const app::TextArgs& args = {}) const {
        return qs(m_texts.text(m_d.language, "print", key, args));
    }
    QString title() const { return t(app::print::documentTitleKey(m_d)); }
    static QString money(Paise p, units::MoneyFormat format = units::kInr2) {
        return qs(units::formatMoney(p, format));
    }
    QString dateText(const std::string& date) const {
        // Only text that isCalendarDate accepts is reformatted. It is read by position: year from
        // characters 0–3, month from 5–6 and day from 8–9. It is then printed as numeric day,
        // short month and numeric year in the bill's language. Any other text prints as given.
        if (!app::isCalendarDate(date)) return qs(date);
        using namespace app::text;
        const CalendarDate d{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
        return qs(formatDate(m_d.language, d, {DayStyle::Numeric, MonthStyle::Short, YearStyle::Numeric}));
    }
    QString shopName() const {
        // In Hindi the local shop name is used when it is set; otherwise, and in every other
        // language, the main name is used.
        return qs(hindi() && !m_d.shop.nameLocal.empty() ? m_d.shop.nameLocal : m_d.shop.name);
    }
    QString shopAddress() const {
        // Joins the non-empty parts among address, city and pincode with ", ". When all are empty
        // it returns an empty string, and callers skip the line.
        QStringList parts;
        for (const auto* p : {&m_d.shop.address, &m_d.shop.city, &m_d.shop.pincode})
            if (!p->empty()) parts << qs(*p);
        return parts.join(", ");
    }
    QString partyLine() const {
        const auto name = app::print::partyName(m_d);
        // With no party name, the bill is made out to the translated cash customer.
        return name ? qs(*name) : t("cash_customer");
    }
    QString unitText(const app::print::PrintLine& line) const {
        return qs(hindi() && !line.unitNameHi.empty() ? line.unitNameHi : line.unitCode);
    }
    QString quantity(const app::print::PrintLine& line) const {
        const QString unit = unitText(line);
        const QString qty = qs(units::formatQuantity(line.qty, 3));
        // The unit follows after a space; when there is no unit text, only the figure prints.
        return unit.isEmpty() ? qty : qty + " " + unit;
    }
    // "Batch B12 · Exp 3 Mar 2027 · SN1, SN2": what tells one piece of the
    // item from another.
    QString lineDetails(const app::print::PrintLine& line) const {
        // Expiry is shown only next to a batch number, and serials are joined with commas. Batch
        // and serials, when present, are joined with " · ". With neither there is an empty string,
        // which callers treat as nothing to print.
        QStringList parts;
        if (!line.batchNo.empty()) {
            QString batch = t("batch", {{"batch", line.batchNo}});
            if (!line.expiry.empty()) batch += " · " + t("expiry", {{"date", dateText(line.expiry).toStdString()}});
            parts << batch;
        }
        if (!line.serials.empty()) {
            QStringList serials;
            for (const auto& s : line.serials) serials << qs(s);
            parts << serials.join(", ");
        }
        return parts.join(" · ");
    }
    QString mainName(const app::print::PrintLine& line) const {
        return qs(hindi() && !line.nameLocal.empty() ? line.nameLocal : line.name);
    }
    QString secondName(const app::print::PrintLine& line) const {
        // Under a local name, the main name is repeated as a second line, but only when the two
        // differ. Otherwise this returns an empty string, which the table skips.
        return hindi() && !line.nameLocal.empty() && line.nameLocal != line.name ? qs(line.name) : QString();
    }
    QString footer() const {
        // A footer set in settings replaces the translated thank-you line.
        return m_d.settings.footer.empty() ? t("thank_you") : qs(m_d.settings.footer);
    }
    // The QR prints only on bills of type "sale", with the setting on, and only if the image
    // actually decoded.
    bool showsQr() const { return m_d.type == "sale" && m_d.settings.showUpiQr && !m_qr.isNull(); }

    // Flow of blocks down the pages.
    LayoutPage& page() { return m_layout.pages.back(); }
    // Starts an empty page and puts the cursor back at the top margin. Both build paths call this
    // before placing anything, because page() reads the last page.
    void newPage() {
        m_layout.pages.emplace_back();
        m_y = m_marginY;
    }
    double bottomLimit() const {
        // Rolls never break, so the limit is unbounded and everything lands on one page. On A4 the
        // limit is 2970 - 120 - 40 = 2810.
        if (app::print::isRoll(m_paper)) return std::numeric_limits<double>::max();
        // Room at the foot for the page number.
        return m_layout.pageSize.height() - m_marginY - lineHeight(m_small);
    }
    // The cursor already includes the top margin, so this compares absolute page positions.
    bool fits(double height) const { return m_y + height <= bottomLimit(); }
    void place(const Block& block) {
        // A block that does not fit moves to a new page, unless the cursor is already at the top
        // margin; without that check, a block taller than a page would leave an empty page behind
        // it. The cursor then moves down by the block's full height, including any trailing space
        // the block reserved.
        if (!fits(block.height) && m_y > m_marginY) newPage();
        for (Piece p : block.pieces) {
            p.rect.translate(m_marginX, m_y);
            page().pieces.push_back(std::move(p));
        }
        m_y += block.height;
    }
    // Plain vertical space; it is not carried to a new page when the next block breaks.
    void gap(double units) { m_y += units; }

    // ---- page layout (A4, A5) ----

    void buildPage() {
        // The QR image is decoded once up front, so showsQr() can test whether it decoded.
        m_qr = imageOf(m_d.shop.upiQr);
        newPage();
        // Sections are placed top to bottom with fixed gaps between them. Each place() may break
        // to a new page, but no section is split, except the items table, which places its rows
        // one by one.
        place(pageHeader());
        gap(30);
        place(detailsRow());
        if (!m_d.custom.empty()) {
            gap(15);
            place(customFields());
        }
        gap(30);
        itemsTable();
        gap(30);
        place(bottomSection());
        // The HSN summary appears only on A4, and only when tax columns are shown and HSN printing
        // is on.
        if (m_paper == Paper::A4 && app::print::showsTaxColumns(m_d) && m_d.settings.showHsn) {
            gap(30);
            place(hsnTable());
        }
        gap(40);
        place(signatureBlock());
        gap(30);
        Block foot;
        foot.text(0, 0, m_width, footer(), m_bodyBold, Qt::AlignHCenter);
        place(foot);
        // Page numbers come last, once the total page count is known.
        numberPages();
    }

    Block pageHeader() {
        Block b;
        double x = 0;
        const QImage logo = imageOf(m_d.settings.logo);
        if (!logo.isNull()) {
            // With a logo, the left text column starts 30 to the right of the square; without one,
            // it starts at 0.
            const double side = m_paper == Paper::A4 ? 200 : 150;
            b.picture(QRectF(0, 0, side, side), logo);
            x = side + 30;
        }
        // The right column takes 36% of the width for title, number and date. The left column gets
        // what remains after the logo and a 40 gap; on A4 with a logo that is 1860 - 230 - 669.6 -
        // 40 = 920.4.
        const double rightWidth = m_width * 0.36;
        const double leftWidth = m_width - x - rightWidth - 40;
        double y = b.text(x, 0, leftWidth, shopName(), m_shopFont);
        if (const auto address = shopAddress(); !address.isEmpty())
            y = b.text(x, y, leftWidth, address, m_body, Qt::AlignLeft, Ink::Muted);
        QStringList ids;
        if (!m_d.shop.gstin.empty()) ids << t("gstin", {{"gstin", m_d.shop.gstin}});
        if (!m_d.shop.phone.empty()) ids << t("phone", {{"phone", m_d.shop.phone}});
        if (!ids.isEmpty()) b.text(x, y, leftWidth, ids.join(" · "), m_body, Qt::AlignLeft, Ink::Muted);

        const double rx = m_width - rightWidth;
        // The right column restarts at y = 0, so both columns start level, and the block's height
        // ends at the taller of the two.
        y = b.text(rx, 0, rightWidth, title(), m_titleFont, Qt::AlignRight);
        y = b.text(rx, y, rightWidth, t("number", {{"number", m_d.number}}), m_bodyBold, Qt::AlignRight);
        y = b.text(rx, y, rightWidth, dateText(m_d.date), m_body, Qt::AlignRight);
        // A cancelled bill shows its reason under the date in stamp ink, but only when a reason
        // was recorded.
        if (m_d.status == "cancelled" && !m_d.cancelReason.empty())
            b.text(rx, y, rightWidth, t("cancelled_because", {{"reason", m_d.cancelReason}}), m_small,
                   Qt::AlignRight, Ink::Stamp);
        // The heavy rule sits 20 below whichever column ended lower.
        b.rule(0, b.height + 20, m_width, 4);
        return b;
    }

    Block detailsRow() {
        struct Detail {
            QString label;
            std::vector<std::pair<QString, const QFont*>> lines;
        };
        // Up to three columns: bill-to always, deliver-to when a delivery address is set, and
        // place of supply when the shop has a GSTIN and findState recognises the code.
        std::vector<Detail> columns;
        Detail billTo{t("bill_to"), {{partyLine(), &m_bodyBold}}};
        if (m_d.party) {
            if (!m_d.party->address.empty()) billTo.lines.push_back({qs(m_d.party->address), &m_body});
            QStringList ids;
            if (!m_d.party->gstin.empty()) ids << t("gstin", {{"gstin", m_d.party->gstin}});
            if (!m_d.party->phone.empty()) ids << t("phone", {{"phone", m_d.party->phone}});
            if (!ids.isEmpty()) billTo.lines.push_back({ids.join(" · "), &m_body});
        }
        columns.push_back(std::move(billTo));
        if (!m_d.deliveryAddress.empty())
            columns.push_back({t("deliver_to"), {{qs(m_d.deliveryAddress), &m_body}}});
        if (!m_d.shop.gstin.empty()) {
            if (const auto state = app::tax::findState(m_d.placeOfSupply)) {
                const auto name = hindi() ? state->nameHi : state->name;
                columns.push_back({t("place_of_supply"),
                                   {{qs(std::string(name)) + " (" + qs(std::string(state->code)) + ")", &m_body}}});
            }
        }
        Block b;
        const double gapX = 40;
        // Three equal columns with two 40 gaps give (1860 - 80) / 3 ≈ 593.3 on A4. With fewer
        // columns, the right-hand slots stay empty rather than the columns widening.
        const double width = (m_width - gapX * 2) / 3;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double x = static_cast<double>(i) * (width + gapX);
            // Each column stacks its muted label and its lines on its own, so the block's height
            // ends at the longest column.
            double y = b.text(x, 0, width, columns[i].label, m_small, Qt::AlignLeft, Ink::Muted);
            for (const auto& [text, font] : columns[i].lines) y = b.text(x, y, width, text, *font);
        }
        return b;
    }

    Block customFields() {
        Block b;
        const double gapX = 40;
        const double width = (m_width - gapX * 2) / 3;
        double rowTop = 0;
        for (std::size_t i = 0; i < m_d.custom.size(); ++i) {
            // Fields flow three to a row. Each new row starts below the tallest cell of all
            // earlier rows: fields 0–2 share rowTop 0, and field 3 starts at the block's height
            // after them.
            const double x = static_cast<double>(i % 3) * (width + gapX);
            if (i % 3 == 0) rowTop = b.height;
            const double y = b.text(x, rowTop, width, qs(m_d.custom[i].label), m_small, Qt::AlignLeft, Ink::Muted);
            b.text(x, y, width, qs(m_d.custom[i].value), m_body);
        }
        return b;
    }

    // One table column: its header, its alignment, one cell per bill line in line order, and its
    // measured width.
    struct Column {
        QString header;
        Qt::Alignment align = Qt::AlignRight;
        std::vector<QString> cells;
        double width = 0;
    };

    void itemsTable() {
        // A column for HSN or discount is shown only if at least one line has a value for it, and
        // HSN also needs the showHsn setting.
        const bool tax = app::print::showsTaxColumns(m_d);
        bool anyHsn = false, anyDiscount = false;
        for (const auto& l : m_d.lines) {
            anyHsn = anyHsn || !l.hsn.empty();
            anyDiscount = anyDiscount || l.discount.count() != 0;
        }
        anyHsn = anyHsn && m_d.settings.showHsn;

        std::vector<Column> columns;
        Column number{t("col_number"), Qt::AlignLeft, {}, 0};
        Column hsn{t("col_hsn"), Qt::AlignLeft, {}, 0};
        Column qty{t("col_qty"), Qt::AlignRight, {}, 0};
        Column rate{t("col_rate"), Qt::AlignRight, {}, 0};
        Column discount{t("col_discount"), Qt::AlignRight, {}, 0};
        Column gst{t("col_gst"), Qt::AlignRight, {}, 0};
        Column amount{t("col_amount"), Qt::AlignRight, {}, 0};
        // Every column gets a cell for every line, shown or not, so cells[row] always matches
        // m_d.lines[row].
        for (std::size_t i = 0; i < m_d.lines.size(); ++i) {
            const auto& l = m_d.lines[i];
            number.cells.push_back(QString::number(i + 1));
            hsn.cells.push_back(qs(l.hsn));
            qty.cells.push_back(quantity(l));
            rate.cells.push_back(money(l.rate));
            discount.cells.push_back(l.discount.count() != 0 ? money(l.discount) : QString());
            gst.cells.push_back(qs(units::formatRate(l.gstRate)));
            amount.cells.push_back(money(l.total));
        }
        const double pad = 15;
        // Item is the only column that wraps; it takes what the others leave.
        std::vector<Column*> shown{&number};
        // The slot in the drawing loop where the item column is inserted, which is right after the
        // row number.
        std::size_t itemAt = 1;
        if (anyHsn) shown.push_back(&hsn);
        shown.push_back(&qty);
        shown.push_back(&rate);
        if (anyDiscount) shown.push_back(&discount);
        if (tax) shown.push_back(&gst);
        shown.push_back(&amount);
        double fixed = 0;
        // Each shown column is as wide as its widest header or cell plus padding: a widest cell of
        // 100 gives ceil(100 + 30 + 8) = 138.
        for (Column* c : shown) {
            double w = advance(c->header, m_smallBold);
            for (const auto& cell : c->cells) w = std::max(w, advance(cell, m_body));
            // A little over the measure: shaping a line can come out a hair
            // wider than the sum of its advances, and a figure must never wrap.
            c->width = std::ceil(w + 2 * pad + 8);
            fixed += c->width;
        }
        // The item column takes whatever the fixed columns leave, but never less than 30% of the
        // content width, which is 558 on A4.
        const double itemWidth = std::max(m_width - fixed, m_width * 0.3);

        // This is built once and is not a function: the same block is placed at the top of the
        // table and again at the top of each page the table continues on.
        const auto header = [&] {
            Block b;
            b.rule(0, 0, m_width, 3);
            double x = 0;
            // The loop runs one past the last shown column so the item column can be drawn even
            // when its slot comes last; the break stops before indexing past the end.
            for (std::size_t i = 0; i <= shown.size(); ++i) {
                if (i == itemAt) {
                    b.text(x + pad, 10, itemWidth - 2 * pad, t("col_item"), m_smallBold);
                    x += itemWidth;
                }
                if (i == shown.size()) break;
                b.text(x + pad, 10, shown[i]->width - 2 * pad, shown[i]->header, m_smallBold, shown[i]->align);
                x += shown[i]->width;
            }
            b.rule(0, b.height + 10, m_width, 3);
            return b;
        }();
        place(header);
        for (std::size_t row = 0; row < m_d.lines.size(); ++row) {
            const auto& line = m_d.lines[row];
            Block b;
            double x = 0;
            for (std::size_t i = 0; i <= shown.size(); ++i) {
                if (i == itemAt) {
                    // The item cell stacks the main name, then the muted second name and the
                    // details in the small font, each wrapping within the item width. The other
                    // cells sit on one line at the row's top.
                    double y = b.text(x + pad, 8, itemWidth - 2 * pad, mainName(line), m_body);
                    if (const auto second = secondName(line); !second.isEmpty())
                        y = b.text(x + pad, y, itemWidth - 2 * pad, second, m_small, Qt::AlignLeft, Ink::Muted);
                    if (const auto details = lineDetails(line); !details.isEmpty())
                        b.text(x + pad, y, itemWidth - 2 * pad, details, m_small, Qt::AlignLeft, Ink::Muted);
                    x += itemWidth;
                }
                if (i == shown.size()) break;
                b.text(x + pad, 8, shown[i]->width - 2 * pad, shown[i]->cells[row], m_body, shown[i]->align);
                x += shown[i]->width;
            }
            // A thin muted rule 6 below the tallest cell closes the row.
            b.rule(0, b.height + 6, m_width, 1, Ink::Muted);
            // A row that would run past the foot starts a new page with the header repeated.
            // place() alone would break the page but would not repeat the header.
            if (!fits(b.height)) {
                newPage();
                place(header);
            }
            place(b);
        }
    }

    // One row of the totals: label on the left, amount on the right.
    static void amountRow(Block& b, double x, double width, const QString& label, const QString& value,
                          const QFont& font, Ink ink = Ink::Text) {
        // The value gets its measured width plus 8, capped at 60% of the row, and the label wraps
        // in what is left less a 20 gap. Both start at the block's current height, so each call
        // stacks a row under the last. For example, width 744 and a 120-wide amount give a value
        // slot of 128 and a label slot of 596.
        const double valueWidth = std::min(advance(value, font) + 8, width * 0.6);
        const double top = b.height;
        const double labelBottom = b.text(x, top, width - valueWidth - 20, label, font, Qt::AlignLeft, ink);
        const double valueBottom = b.text(x + width - valueWidth, top, valueWidth, value, font, Qt::AlignRight, ink);
        b.height = std::max(labelBottom, valueBottom);
    }

    Block totalsBlock(double width) {
        const auto& s = m_d.sums;
        const bool tax = app::print::showsTaxColumns(m_d);
        Block b;
        amountRow(b, 0, width, t("items_total"), money(s.gross), m_body);
        // The discount is negated so it prints as a deduction.
        if (s.discount.count() != 0) amountRow(b, 0, width, t("discount"), money(-s.discount), m_body);
        // Taxable value gets its own row only when it differs from gross minus discount.
        if (tax && s.taxable != s.gross - s.discount) amountRow(b, 0, width, t("taxable"), money(s.taxable), m_body);
        if (tax) {
            // A non-zero IGST replaces the CGST and SGST rows; otherwise both of those print, even
            // when zero.
            if (s.igst.count() != 0) {
                amountRow(b, 0, width, t("igst"), money(s.igst), m_body);
            } else {
                amountRow(b, 0, width, t("cgst"), money(s.cgst), m_body);
                amountRow(b, 0, width, t("sgst"), money(s.sgst), m_body);
            }
            if (s.cess.count() != 0) amountRow(b, 0, width, t("cess"), money(s.cess), m_body);
        }
        // Round-off always shows paise and an explicit plus or minus sign.
        if (s.roundOff.count() != 0)
            amountRow(b, 0, width, t("round_off"),
                      money(s.roundOff, {.paise = units::PaiseMode::Always, .sign = units::SignMode::PlusMinus}),
                      m_body);
        // The rule sits 10 below the last row and is 3 thick, and then 10 more are added, so the
        // total row starts 23 below the previous row.
        b.rule(0, b.height + 10, width, 3);
        b.height += 10;
        amountRow(b, 0, width, t("total"), money(s.total), m_totalFont);
        // Payment rows and the unpaid remainder appear only when takesMoney() holds for this bill,
        // and the remainder row is skipped when it is zero.
        if (app::print::takesMoney(m_d)) {
            for (const auto& p : m_d.payments)
                amountRow(b, 0, width, t("paid") + " · " + t(app::print::paymentModeKey(p.mode)), money(p.amount),
                          m_body);
            if (const auto unpaid = app::print::unpaidPart(m_d); unpaid.count() != 0)
                amountRow(b, 0, width, t("udhaar"), money(unpaid), m_bodyBold);
        }
        return b;
    }

    Block bottomSection() {
        // Left 55% and right 40% of the width, leaving 5% between them; on A4 that is 1023 and
        // 744.
        const double leftWidth = m_width * 0.55;
        const double rightWidth = m_width * 0.4;
        Block left;
        double y = left.text(0, 0, leftWidth, t("amount_in_words"), m_small, Qt::AlignLeft, Ink::Muted);
        y = left.text(0, y, leftWidth, qs(app::print::amountInWords(m_d.sums.total, m_d.language)), m_bodyBold);
        if (app::print::showsBalance(m_d)) {
            Block box;
            // The box's height starts at 15 as top padding. Rows are inset 20 from its left edge
            // with width 0.75 × left - 40, and then 15 more padding is added. The border is drawn
            // last, once the height is known, and the whole box is appended 25 below the amount in
            // words.
            const double inner = leftWidth * 0.75 - 40;
            box.height = 15;
            amountRow(box, 20, inner, t("previous_balance"), money(*m_d.previousBalance), m_body);
            amountRow(box, 20, inner, t("total_due_now"), money(*m_d.balanceNow), m_bodyBold);
            box.height += 15;
            box.box(QRectF(0, 0, leftWidth * 0.75, box.height));
            left.append(box, 0, y + 25);
            y = left.height;
        }
        if (showsQr()) {
            const double side = 300;
            // The 300 square QR sits 25 below what came before it; its caption starts to its
            // right, 35 lower than the picture's top.
            left.picture(QRectF(0, y + 25, side, side), m_qr);
            double ty = left.text(side + 30, y + 60, leftWidth - side - 30, t("scan_to_pay"), m_bodyBold);
            if (!m_d.shop.upiId.empty())
                left.text(side + 30, ty, leftWidth - side - 30, qs(m_d.shop.upiId), m_body, Qt::AlignLeft, Ink::Muted);
            y = left.height;
        }
        // The note goes last in the left column, 25 below whatever ended lowest.
        if (!m_d.note.empty()) left.text(0, y + 25, leftWidth, qs(m_d.note), m_body, Qt::AlignLeft, Ink::Muted);

        Block b;
        // Both columns start at y = 0, and the combined block is as tall as the taller of the two.
        b.append(left, 0, 0);
        b.append(totalsBlock(rightWidth), m_width - rightWidth, 0);
        return b;
    }

    Block hsnTable() {
        // The tax columns follow the bill totals: IGST when the bill has any, otherwise CGST and
        // SGST. The rows below make the same choice, so every row has as many cells as there are
        // headers.
        const bool igst = m_d.sums.igst.count() != 0;
        std::vector<QString> headers{t("col_hsn"), t("col_taxable"), t("col_gst")};
        if (igst) headers.push_back(t("col_igst"));
        else {
            headers.push_back(t("col_cgst"));
            headers.push_back(t("col_sgst"));
        }
        headers.push_back(t("col_total_tax"));
        Block b;
        b.text(0, 0, m_width, t("hsn_summary"), m_smallBold);
        // Columns share the width equally: 1860 / 5 = 372 with CGST and SGST, and 1860 / 4 = 465
        // with IGST.
        const double width = m_width / static_cast<double>(headers.size());
        const double pad = 15;
        // Each row starts 6 below the current height; the first cell is left-aligned and the rest
        // right-aligned.
        const auto row = [&](const std::vector<QString>& cells, const QFont& font) {
            const double top = b.height + 6;
            for (std::size_t i = 0; i < cells.size(); ++i)
                b.text(static_cast<double>(i) * width + pad, top, width - 2 * pad, cells[i], font,
                       i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        };
        b.rule(0, b.height + 6, m_width, 2);
        row(headers, m_smallBold);
        b.rule(0, b.height + 6, m_width, 2);
        // One row for each entry hsnSummary returns for the bill's lines.
        for (const auto& r : app::print::hsnSummary(m_d.lines)) {
            std::vector<QString> cells{qs(r.hsn), money(r.taxable), qs(units::formatRate(r.gstRate))};
            if (igst) cells.push_back(money(r.igst));
            else {
                cells.push_back(money(r.cgst));
                cells.push_back(money(r.sgst));
            }
            cells.push_back(money(r.totalTax()));
            row(cells, m_small);
        }
        b.rule(0, b.height + 6, m_width, 1, Ink::Muted);
        return b;
    }

    Block signatureBlock() {
        Block b;
        const double rightWidth = m_width * 0.4;
        // Terms print in the left 55% only when enabled and non-empty; the signature column is
        // drawn either way.
        if (m_d.settings.showTerms && !m_d.settings.terms.empty())
            b.text(0, 0, m_width * 0.55, qs(m_d.settings.terms), m_small, Qt::AlignLeft, Ink::Muted);
        const double x = m_width - rightWidth;
        const double y = b.text(x, 0, rightWidth, t("for_shop", {{"shop", shopName().toStdString()}}), m_small,
                                Qt::AlignRight);
        // The signature line sits 150 below the "for shop" text and spans the right 80% of the
        // right column; the muted label sits 10 below the line.
        b.rule(x + rightWidth * 0.2, y + 150, rightWidth * 0.8, 2);
        b.text(x, y + 160, rightWidth, t("signature"), m_small, Qt::AlignRight, Ink::Muted);
        return b;
    }

    void numberPages() {
        const auto count = m_layout.pages.size();
        // A single page gets no page number.
        if (count < 2) return;
        for (std::size_t i = 0; i < count; ++i) {
            Block b;
            b.text(0, 0, m_width,
                   t("page_of", {{"page", static_cast<std::int64_t>(i + 1)}, {"pages", static_cast<std::int64_t>(count)}}),
                   m_small, Qt::AlignRight, Ink::Muted);
            for (Piece p : b.pieces) {
                // Each label sits at the same y that bottomLimit() keeps free, so on fixed pages
                // it does not overlap placed content.
                p.rect.translate(m_marginX, m_layout.pageSize.height() - m_marginY - lineHeight(m_small));
                m_layout.pages[i].pieces.push_back(std::move(p));
            }
        }
    }

    // ---- roll layout (80 mm, 58 mm) ----

    void buildRoll() {
        // The QR image is decoded once, so showsQr() can test whether it decoded.
        m_qr = imageOf(m_d.shop.upiQr);
        newPage();
        const auto& s = m_d.sums;
        const auto centred = [&](const QString& text, const QFont& font, Ink ink = Ink::Text) {
            Block b;
            b.text(0, 0, m_width, text, font, Qt::AlignHCenter, ink);
            place(b);
        };
        // Dashed separator with 12 of space above and below: the rule is at 12 with pen 2, then
        // the height is raised by 12, giving 26 in all.
        const auto dashed = [&] {
            Block b;
            b.rule(0, 12, m_width, 2, Ink::Text, true);
            b.height += 12;
            place(b);
        };
        // Each total is its own block, so the cursor advances row by row.
        const auto row = [&](const QString& label, const QString& value, const QFont& font) {
            Block b;
            amountRow(b, 0, m_width, label, value, font);
            place(b);
        };
        // On the roll, line amounts, the grand total, payments and dues use kInr, while rates and
        // the smaller totals keep the default kInr2.
        const units::MoneyFormat roll = units::kInr;

        const QImage logo = imageOf(m_d.settings.logo);
        // The logo square is centred across the roll, 160 on the 80 paper and 120 on the 58 paper,
        // with 10 below it.
        if (!logo.isNull()) {
            Block b;
            const double side = m_paper == Paper::Roll80 ? 160 : 120;
            b.picture(QRectF((m_width - side) / 2, 0, side, side), logo);
            b.height += 10;
            place(b);
        }
        centred(shopName(), m_shopFont);
        if (const auto address = shopAddress(); !address.isEmpty()) centred(address, m_small);
        if (!m_d.shop.phone.empty()) centred(t("phone", {{"phone", m_d.shop.phone}}), m_small);
        if (!m_d.shop.gstin.empty()) centred(t("gstin", {{"gstin", m_d.shop.gstin}}), m_small);
        dashed();
        centred(title(), m_titleFont);
        if (m_d.status == "cancelled" && !m_d.cancelReason.empty())
            centred(t("cancelled_because", {{"reason", m_d.cancelReason}}), m_small, Ink::Stamp);
        // Bill number on the left and date on the right, in one row.
        row(t("number", {{"number", m_d.number}}), dateText(m_d.date), m_body);
        {
            QString party = partyLine();
            // The party's phone, when known, follows the name on the same wrapped line.
            if (m_d.party && !m_d.party->phone.empty()) party += " · " + qs(m_d.party->phone);
            Block b;
            b.text(0, 0, m_width, party, m_bodyBold);
            place(b);
        }
        dashed();
        // For each line: name and details wrap across the full width, then a muted quantity × rate
        // sits on the left with the line amount right-aligned at the same height.
        for (const auto& line : m_d.lines) {
            Block b;
            QString name = mainName(line);
            if (const auto details = lineDetails(line); !details.isEmpty()) name += " · " + details;
            const double y = b.text(0, 6, m_width, name, m_body);
            const QString amount = money(line.total, roll);
            // The amount's slot is its measured width plus 8; the quantity text wraps in what is
            // left, less a 20 gap.
            const double amountWidth = advance(amount, m_body) + 8;
            b.text(0, y, m_width - amountWidth - 20, quantity(line) + " × " + money(line.rate), m_small,
                   Qt::AlignLeft, Ink::Muted);
            b.text(m_width - amountWidth, y, amountWidth, amount, m_body, Qt::AlignRight);
            place(b);
        }
        dashed();
        row(t("items_total") + " (" +
                t("item_count", {{"count", static_cast<std::int64_t>(m_d.lines.size())}}) + ")",
            money(s.gross), m_body);
        if (s.discount.count() != 0) row(t("discount"), money(-s.discount), m_body);
        // Tax rows print only for a shop with a GSTIN and some non-zero tax. Without IGST, CGST
        // and SGST are summed into one row.
        if (!m_d.shop.gstin.empty() && (s.cgst.count() != 0 || s.sgst.count() != 0 || s.igst.count() != 0)) {
            if (s.igst.count() != 0) row(t("igst"), money(s.igst), m_body);
            else row(t("cgst") + " + " + t("sgst"), money(s.cgst + s.sgst), m_body);
        }
        if (s.roundOff.count() != 0)
            row(t("round_off"),
                money(s.roundOff, {.paise = units::PaiseMode::Always, .sign = units::SignMode::PlusMinus}), m_body);
        {
            Block b;
            b.rule(0, 8, m_width, 3);
            b.height += 8;
            amountRow(b, 0, m_width, t("total"), money(s.total, roll), m_totalFont);
            place(b);
        }
        if (app::print::takesMoney(m_d)) {
            for (const auto& p : m_d.payments) row(t(app::print::paymentModeKey(p.mode)), money(p.amount, roll), m_body);
            const auto unpaid = app::print::unpaidPart(m_d);
            if (unpaid.count() != 0) row(t("udhaar"), money(unpaid, roll), m_bodyBold);
            // The balance now is shown only for a named party whose balance differs from this
            // bill's unpaid part; when they match, the udhaar row already shows it.
            if (m_d.party && m_d.balanceNow && *m_d.balanceNow != unpaid)
                row(t("total_due_now"), money(*m_d.balanceNow, roll), m_bodyBold);
        }
        gap(10);
        {
            Block b;
            b.text(0, 0, m_width, qs(app::print::amountInWords(s.total, m_d.language)), m_small, Qt::AlignLeft,
                   Ink::Muted);
            place(b);
        }
        if (showsQr()) {
            Block b;
            // The QR is larger than on pages, 380 on the 80 paper and 300 on the 58 paper, centred
            // and starting 20 down, with its caption 10 below it.
            const double side = m_paper == Paper::Roll80 ? 380 : 300;
            b.picture(QRectF((m_width - side) / 2, 20, side, side), m_qr);
            QString caption = t("scan_to_pay");
            if (!m_d.shop.upiId.empty()) caption += " · " + qs(m_d.shop.upiId);
            b.text(0, side + 30, m_width, caption, m_small, Qt::AlignHCenter);
            place(b);
        }
        if (!m_d.note.empty()) {
            Block b;
            b.text(0, 10, m_width, qs(m_d.note), m_small, Qt::AlignLeft, Ink::Muted);
            place(b);
        }
        // On the roll, the signature line appears only when the setting asks for it.
        if (m_d.settings.showSignature) {
            Block b;
            b.rule(m_width * 0.4, 120, m_width * 0.6, 2);
            b.text(0, 130, m_width, t("signature"), m_small, Qt::AlignRight, Ink::Muted);
            place(b);
        }
        dashed();
        centred(footer(), m_bodyBold);
        // The roll's height is the final cursor plus a bottom margin equal to the top one, rounded
        // up: a cursor of 2345.5 with a 40 margin gives 2386.
        m_layout.pageSize.setHeight(std::ceil(m_y + m_marginY));
    }

    // ---- stamps ----

    void addStamps() {
        // Nothing is added when stampOf reports None; otherwise the cancelled or practice word
        // goes on every page.
        const auto stamp = app::print::stampOf(m_d);
        if (stamp == app::print::Stamp::None) return;
        const QString text = stamp == app::print::Stamp::Cancelled ? t("stamp_cancelled") : t("stamp_practice");
        for (auto& pg : m_layout.pages) {
            const QSizeF size = m_layout.pageSize;
            // Across the page corner to corner; on a long receipt, across a
            // square in its middle.
            const double h = std::min(size.height(), size.width() * 1.2);
            const QRectF area(0, (size.height() - h) / 2, size.width(), h);
            const double diagonal = std::hypot(area.width(), area.height());
            Piece p;
            p.kind = Piece::Kind::Stamp;
            p.rect = area;
            p.text = text;
            p.ink = Ink::Stamp;
            // The angle tilts the text along the band's diagonal: for 2100 × 2520 it is about
            // -50.2 degrees, reading upward from the lower left.
            p.angle = -std::atan2(area.height(), area.width()) * 180.0 / M_PI;
            QFont font = makeFont(100, QFont::Bold);
            const double fill = stamp == app::print::Stamp::Cancelled ? 0.7 : 0.8;
            // The text is measured at 100 px and then scaled to span 70% (cancelled) or 80% of the
            // diagonal. With a diagonal of about 3280, fill 0.7 and an advance of 820, the scale
            // is 2.8 and the font 280 px. The divisor of at least 1 avoids dividing by zero, and
            // the size never goes below 10 px.
            const double scale = diagonal * fill / std::max(advance(text, font), 1.0);
            font.setPixelSize(std::max(10, static_cast<int>(100 * scale)));
            p.font = font;
            pg.pieces.push_back(std::move(p));
        }
    }

    // Held by reference, so the data and texts must outlive the Builder; billLayout() builds in
    // one expression.
    const BillPrintData& m_d;
    Paper m_paper;
    const app::text::Texts& m_texts;
    BillLayout m_layout;
    Sizes m_size{};
    // m_width is the content width; m_y is the cursor on the current page, measured from the page
    // top with the margin included.
    double m_marginX = 0, m_marginY = 0, m_width = 0, m_y = 0;
    QFont m_body, m_bodyBold, m_small, m_smallBold, m_shopFont, m_titleFont, m_totalFont;
    // Decoded QR image; it stays null when the shop has none or it does not decode, and then the
    // QR is left off.
    QImage m_qr;
};

}  // namespace

// Breaks each newline-separated paragraph into lines no wider than width and drops blank
// paragraphs, so empty text gives an empty list. Wrapping prefers word boundaries but breaks
// inside a word that is too long, and each line is trimmed of surrounding spaces.
QStringList wrapText(const QString& text, const QFont& font, double width) {
    QStringList out;
    for (const QString& paragraph : text.split('\n')) {
        if (paragraph.trimmed().isEmpty()) continue;
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Lines are created until the paragraph runs out, and each one is given the full width.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return out;
}

// A fresh Builder is made for each call, so no state carries over from one bill to the next.
BillLayout billLayout(const BillPrintData& data, Paper paper, const app::text::Texts& texts) {
    return Builder(data, paper, texts).build();
}

}  // namespace print
