/*
 * Builds and runs the Go-to dialog. buildPaletteIndex turns screens and the book's parties, items
 * and bills into one SearchIndex whose document ids are positions in a parallel targets vector.
 * paletteResults ranks a query against that index and returns grouped rows. GotoPalette first
 * indexes the screens alone so they show at once, then swaps in a full index when the worker has
 * read the current book's records. Every index swap and every edit calls refresh, which rebuilds
 * the list under bold, unselectable group headings. Choosing a row closes the dialog and then
 * navigates to the row's target.
 */
#include "shell/goto_palette.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/text/date_format.h"
#include "app/text/language.h"
#include "shell/async.h"

namespace shell {

namespace {

// Cap on rows per group for a non-empty query; a group's extra hits are dropped, never moved into
// another group.
constexpr std::size_t kPerGroup = 6;
// Cap for the blank-query listing, which shows screens only.
constexpr std::size_t kEmptyQueryScreens = 30;
// A match score from here up means every typed word matched a word of the
// name in full, by its start or by its sound; below it a word was only found
// inside another, or spelt nearly alike.
constexpr double kCloseMatch = 76;

// Search kind tag per group. paletteResults filters the blank query on "screen", so the Screens
// value must stay in step with that string. The trailing return is reached only by a value outside
// the enum.
const char* kindOf(PaletteGroup g) {
    switch (g) {
        case PaletteGroup::Screens: return "screen";
        case PaletteGroup::Parties: return "party";
        case PaletteGroup::Items: return "item";
        case PaletteGroup::Bills: return "voucher";
    }
    return "";
}

// Text key, in the shell namespace, of the bold heading that refresh inserts before each group's
// first row.
const char* groupKey(PaletteGroup g) {
    switch (g) {
        case PaletteGroup::Screens: return "groupScreens";
        case PaletteGroup::Parties: return "groupParties";
        case PaletteGroup::Items: return "groupItems";
        case PaletteGroup::Bills: return "groupBills";
    }
    return "";
}

// Voucher type → its name in the `safety` texts.
const std::map<std::string, std::string, std::less<>> kVoucherNames = {
    {"sale", "typeSale"},
    {"purchase", "typePurchase"},
    {"receipt", "typeReceipt"},
    {"payment", "typePayment"},
    {"contra", "typeContra"},
    {"journal", "typeJournal"},
    {"credit_note", "typeCreditNote"},
    {"debit_note", "typeDebitNote"},
    {"quotation", "typeQuotation"},
    {"proforma", "typeProforma"},
    {"sales_order", "typeSalesOrder"},
    {"delivery_challan", "typeChallan"},
    {"stock_journal", "typeStockJournal"},
    {"physical_stock", "typePhysicalStock"},
};

// Appends a value unless it is empty or already listed. A local name equal to the main name, or a
// missing phone, therefore adds no search word.
void addIfSome(std::vector<std::string>& list, const std::string& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Strips spaces, tabs and line breaks at both ends, and an all-blank input gives an empty string;
// " rice " becomes "rice".
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// An empty stored time stands for never used, so it maps to a default LastUsed instead of holding
// an empty string.
app::search::LastUsed lastUsed(const std::string& at) {
    if (at.empty()) return {};
    return at;
}

}  // namespace

// Sale-side documents open on the bill view and purchase-side ones on the purchase entry, both
// keyed by voucher id. Every other type, unknown ones included, opens the voucher list with no
// parameters, so the id does not travel there.
NavEntry billTarget(const std::string& type, std::int64_t voucherId) {
    static const std::string_view kSale[] = {"quotation", "proforma", "sales_order", "delivery_challan",
                                             "sale", "credit_note"};
    if (std::find(std::begin(kSale), std::end(kSale), type) != std::end(kSale))
        return {"sale.view", {{"voucherId", voucherId}}};
    if (type == "purchase" || type == "debit_note") return {"purchase.entry", {{"voucherId", voucherId}}};
    return {"detailed.vouchers", nlohmann::json::object()};
}

PaletteIndex buildPaletteIndex(const std::vector<PaletteScreen>& screens, const PaletteRecords& records,
                               app::Clock::TimePoint now, const std::string& collationLocale,
                               const std::function<std::string(const PaletteRecords::Bill&)>& billDetail) {
    PaletteIndex out;
    std::vector<app::search::SearchDocument> docs;
    // Each document's id is the position its target takes in out.targets, and both are pushed in
    // the same step, so a hit's id indexes targets directly. Both vectors must grow only through
    // this lambda to keep that pairing.
    const auto add = [&](app::search::SearchDocument doc, PaletteTarget target) {
        doc.kind = kindOf(target.group);
        doc.id = static_cast<std::int64_t>(out.targets.size());
        docs.push_back(std::move(doc));
        out.targets.push_back(std::move(target));
    };
    for (const auto& s : screens) {
        const auto& on = records.switchesOn;
        // A switched screen is kept only if its switch is in records.switchesOn. The constructor's
        // first build passes empty records, so every switched screen stays hidden until the
        // worker's records arrive.
        if (!s.target.requiredSwitch.empty() &&
            std::find(on.begin(), on.end(), s.target.requiredSwitch) == on.end())
            continue;
        app::search::SearchDocument doc;
        doc.names = s.names;
        doc.aliases = s.keywords;
        add(std::move(doc), s.target);
    }
    for (const auto& p : records.parties) {
        app::search::SearchDocument doc;
        addIfSome(doc.names, p.name);
        addIfSome(doc.names, p.nameLocal);
        addIfSome(doc.codes, p.phone);
        addIfSome(doc.codes, p.gstin);
        doc.useCount = p.useCount;
        doc.lastUsedAt = lastUsed(p.lastUsedAt);
        // A party opens its own page by id, and its phone shows as the row's detail.
        add(std::move(doc), {PaletteGroup::Parties, p.name, p.phone, {"parties.page", {{"partyId", p.id}}}, {}});
    }
    for (const auto& i : records.items) {
        app::search::SearchDocument doc;
        addIfSome(doc.names, i.name);
        addIfSome(doc.names, i.nameLocal);
        // Splits the comma-separated aliases, trims each piece and drops empty ones: " rice ,
        // basmati,," gives rice and basmati. A list with no comma is taken whole on the first pass
        // and the loop stops.
        std::string_view rest = i.aliases;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string word = trimmed(rest.substr(0, comma));
            if (!word.empty()) doc.aliases.push_back(word);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        addIfSome(doc.codes, i.sku);
        addIfSome(doc.codes, i.barcode);
        doc.useCount = i.useCount;
        doc.lastUsedAt = lastUsed(i.lastUsedAt);
        add(std::move(doc), {PaletteGroup::Items, i.name, i.unit, {"stock.item", {{"itemId", i.id}}}, {}});
    }
    for (const auto& b : records.bills) {
        app::search::SearchDocument doc;
        // The number is both a name and a code, and the code also carries a leading '#', so
        // "#p-77" finds bill P-77.
        doc.names = {b.number};
        doc.codes = {b.number, "#" + b.number};
        // Without a billDetail function, the raw voucher type serves as the detail.
        add(std::move(doc), {PaletteGroup::Bills, b.number, billDetail ? billDetail(b) : b.type,
                             billTarget(b.type, b.id), {}});
    }
    // The index is built only after every document and target is in, using the given time and
    // collation locale.
    out.index = app::search::SearchIndex(std::move(docs), now, collationLocale);
    return out;
}

std::vector<PaletteTarget> paletteResults(const PaletteIndex& index, std::string_view query) {
    std::vector<PaletteTarget> rows;
    // A blank query lists screens only, in the order an empty search returns them. It skips
    // entries that carry parameters and stops at kEmptyQueryScreens.
    if (trimmed(query).empty()) {
        app::search::SearchOptions options;
        // Asks for every document, so skipping parameterised entries cannot leave the list short
        // when enough plain screens exist.
        options.limit = index.index.size();
        options.kinds = std::vector<std::string>{"screen"};
        for (const auto& hit : index.index.search("", options)) {
            const auto& t = index.targets[static_cast<std::size_t>(hit.document->id)];
            if (!t.target.params.empty()) continue;
            rows.push_back(t);
            if (rows.size() == kEmptyQueryScreens) break;
        }
        return rows;
    }
    app::search::SearchOptions options;
    // The cap applies to hits across all groups together. One group with many hits can therefore
    // leave another group with fewer than kPerGroup rows.
    options.limit = 24;
    options.minScore = 50;
    const auto hits = index.index.search(query, options);
    // Screens head the list, so a screen that only sounds a little like the
    // query ("toor" near "shuru", a word of Home) would sit above the item
    // the shopkeeper typed in full. A loose screen match is left out
    // whenever a party, item or bill matched closely.
    const auto groupOf = [&](const app::search::SearchHit& hit) {
        return index.targets[static_cast<std::size_t>(hit.document->id)].group;
    };
    const bool closeRecord = std::any_of(hits.begin(), hits.end(), [&](const auto& hit) {
        return groupOf(hit) != PaletteGroup::Screens && hit.matchScore >= kCloseMatch;
    });
    std::map<PaletteGroup, std::vector<PaletteTarget>> groups;
    for (const auto& hit : hits) {
        const auto& t = index.targets[static_cast<std::size_t>(hit.document->id)];
        // Example: for "toor" the item Toor Dal scores at least kCloseMatch, so Home, which only
        // sounds near, is dropped. For "dashbord" no record matches closely, so Home stays.
        if (closeRecord && t.group == PaletteGroup::Screens && hit.matchScore < kCloseMatch) continue;
        auto& g = groups[t.group];
        // Each group keeps its first kPerGroup hits, in the order search returned them.
        if (g.size() < kPerGroup) g.push_back(t);
    }
    for (auto& [group, list] : groups)  // the enum's order: screens, parties, items, bills
        for (auto& t : list) rows.push_back(std::move(t));
    return rows;
}

// Builds the widgets, then indexes the screens alone at once. If a book is open, the worker reads
// the records and builds the full index; otherwise the palette counts as loaded straight away.
GotoPalette::GotoPalette(const UiContext& ui, Navigator& nav, const ScreenRegistry& registry, Options options,
                         QWidget* parent)
    : QDialog(parent), m_ui(ui), m_nav(nav), m_registry(registry), m_options(std::move(options)) {
    setObjectName("gotoPalette");
    setWindowTitle(m_ui.text("shell", "goTo"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    m_input = new QLineEdit(this);
    m_input->setObjectName("gotoInput");
    m_input->setPlaceholderText(m_ui.text("shell", "gotoPlaceholder"));
    // The list takes no focus, so this filter is what gives Up, Down and Enter their meaning while
    // typing.
    m_input->installEventFilter(this);
    layout->addWidget(m_input);
    m_list = new QListWidget(this);
    m_list->setObjectName("gotoList");
    m_list->setFocusPolicy(Qt::NoFocus);  // the keys stay in the box
    layout->addWidget(m_list, 1);
    m_empty = new QLabel(this);
    m_empty->setObjectName("gotoEmpty");
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    layout->addWidget(m_empty);
    // Each edit reruns the search against whichever index is current at that moment.
    connect(m_input, &QLineEdit::textChanged, this, [this] { refresh(); });
    // The click makes the row current first, because choose acts on the current item.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_list->setCurrentItem(item);
        choose();
    });

    // The screens are offered at once; the records follow from the worker.
    const auto list = screens();
    // The worker lambda below captures these values by copy rather than capturing this.
    const auto now = m_ui.clock.now();
    const std::string locale(m_ui.language.documentTag());
    const app::text::Texts* texts = &m_ui.language.texts();
    const app::text::Language language = m_ui.language.get();
    // Words a bill as its type's name in the reader's language, or as the raw type when the type
    // is not in kVoucherNames. A date of exactly ten characters is appended, split at offsets 0, 5
    // and 8 into year, month and day.
    const auto billDetail = [texts, language](const PaletteRecords::Bill& b) {
        const auto it = kVoucherNames.find(b.type);
        std::string detail = it == kVoucherNames.end() ? b.type : texts->text(language, "safety", it->second);
        if (b.date.size() == 10) {
            using namespace app::text;
            const CalendarDate date{std::atoi(b.date.substr(0, 4).c_str()), std::atoi(b.date.substr(5, 2).c_str()),
                                    std::atoi(b.date.substr(8, 2).c_str())};
            detail += " · " + formatDate(language, date,
                                         {DayStyle::Numeric, MonthStyle::Short, YearStyle::Numeric,
                                          WeekdayStyle::Omit, HourStyle::Omit});
        }
        return detail;
    };
    setIndex(std::make_shared<const PaletteIndex>(buildPaletteIndex(list, {}, now, locale, billDetail)));
    // The screen-only index does not count as loaded; tests wait on this flag.
    m_loaded = false;
    // With no book open there are no records to read, so the screen-only index is final.
    if (!m_ui.current.isOpen()) {
        m_loaded = true;
        return;
    }
    using Result = std::shared_ptr<const PaletteIndex>;
    onCurrentBook<Result>(
        m_ui.current, this,
        [list, now, locale, billDetail](app::db::Session& s) -> Result {
            return std::make_shared<const PaletteIndex>(
                buildPaletteIndex(list, app::search::readPaletteRecords(s), now, locale, billDetail));
        },
        [this](std::future<Result>& result) {
            try {
                // A successful read replaces the whole index, screens included. refresh reruns the
                // text already typed against the new index.
                setIndex(result.get());
            } catch (...) {
                // The screens still work; say why the records are missing.
                m_loadError = m_ui.errorText(std::current_exception());
                refresh();
            }
            // Set after both success and failure, so anything waiting on loaded ends either way.
            m_loaded = true;
        });
}

// Lists the registry's screens that need a create function, fit the current view and pass allowed
// on their plain entry. For each, it adds the screen itself if marked for the palette, then its
// extra Go-to entries.
std::vector<PaletteScreen> GotoPalette::screens() const {
    using app::text::Language;
    const auto& texts = m_ui.language.texts();
    const Language reader = m_ui.language.get();
    const auto names = [&](const std::string& ns, const std::string& key) {
        std::vector<std::string> list;
        // Titles in English, Hindi, Hinglish and the reader's language. addIfSome drops blanks and
        // repeats, so a reader of one of the first three adds nothing new.
        for (Language l : {Language::En, Language::Hi, Language::Hinglish, reader})
            addIfSome(list, texts.text(l, ns, key));
        return list;
    };
    std::vector<PaletteScreen> out;
    for (const auto& [id, info] : m_registry.all()) {
        if (!info.create) continue;
        const bool detailedOk = info.detailedOnly == DetailedOnly::No || m_options.detailedView;
        if (!detailedOk) continue;
        const NavEntry plain{id, nlohmann::json::object()};
        // A screen that fails allowed is dropped together with all its extra entries, because this
        // check comes before them.
        if (m_options.allowed && !m_options.allowed(plain)) continue;
        if (info.inPalette == InPalette::Yes) {
            PaletteScreen s;
            s.target = {PaletteGroup::Screens, m_ui.text("shell", info.titleKey).toStdString(), "", plain,
                        info.paletteSwitch};
            s.names = names("shell", info.titleKey);
            s.keywords = info.keywords;
            out.push_back(std::move(s));
        }
        if (!info.goToEntries) continue;
        for (const auto& e : info.goToEntries()) {
            // Extra entries inherit the screen's feature switch and are checked one by one for the
            // Detailed view, but not against allowed here. refresh greys them out instead.
            if (e.detailedOnly == DetailedOnly::Yes && !m_options.detailedView) continue;
            PaletteScreen s;
            s.target = {PaletteGroup::Screens, m_ui.text(e.titleNamespace, e.titleKey).toStdString(), "",
                        {id, e.params}, info.paletteSwitch};
            s.names = names(e.titleNamespace, e.titleKey);
            s.keywords = e.keywords;
            out.push_back(std::move(s));
        }
    }
    return out;
}

void GotoPalette::setIndex(std::shared_ptr<const PaletteIndex> index) {
    m_index = std::move(index);
    refresh();
}

void GotoPalette::refresh() {
    // Nothing is shown until the first index exists.
    if (!m_index) return;
    m_rows = paletteResults(*m_index, m_input->text().toStdString());
    m_list->clear();
    std::optional<PaletteGroup> group;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& row = m_rows[i];
        // Rows arrive grouped, so a heading goes in each time the group changes. Headings carry no
        // flags, so move and choose pass over them.
        if (group != row.group) {
            group = row.group;
            auto* heading = new QListWidgetItem(m_ui.text("shell", groupKey(row.group)), m_list);
            QFont f = heading->font();
            f.setBold(true);
            heading->setFont(f);
            heading->setFlags(Qt::NoItemFlags);
        }
        QString text = QString::fromStdString(row.label);
        if (!row.detail.empty()) text += QStringLiteral("    ") + QString::fromStdString(row.detail);
        auto* item = new QListWidgetItem(text, m_list);
        // Stores the row's position in m_rows, since headings make list positions differ from
        // positions in m_rows.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        // Something whose screen this program does not have (or this user may
        // not open) is shown, but cannot be chosen.
        if (m_options.allowed && !m_options.allowed(row.target)) item->setFlags(Qt::NoItemFlags);
    }
    QString note = m_rows.empty() ? m_ui.text("common", "noResults") : QString();
    // A load error is shown even when rows were found, and it goes after the no-results note when
    // both apply.
    if (!m_loadError.isEmpty()) note = note.isEmpty() ? m_loadError : note + "\n" + m_loadError;
    m_empty->setText(note);
    m_empty->setVisible(!note.isEmpty());
    // Clearing the current row and then stepping forward selects the first choosable row, past the
    // heading. If no row is choosable, nothing is current.
    m_list->setCurrentRow(-1);
    move(+1);
}

// Walks from the current row in the given direction to the next selectable row. At either end the
// selection stays put, with no wrap-around. From row -1, a step of +1 starts at row 0.
void GotoPalette::move(int step) {
    const int count = m_list->count();
    int row = m_list->currentRow();
    for (int r = row + step; r >= 0 && r < count; r += step) {
        if (m_list->item(r)->flags() & Qt::ItemIsSelectable) {
            m_list->setCurrentRow(r);
            return;
        }
    }
}

void GotoPalette::choose() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsSelectable)) return;
    const auto i = item->data(Qt::UserRole).toULongLong();
    if (i >= m_rows.size()) return;
    // The target and the navigator are copied to locals before close. With WA_DeleteOnClose, close
    // schedules the dialog's deletion, so nothing after it reads a member.
    const NavEntry target = m_rows[i].target;
    Navigator& nav = m_nav;
    close();
    nav.go(target);
}

bool GotoPalette::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the box are taken here. Other keys, Esc among them, go on to the usual
    // handling, where Esc closes the dialog.
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Down: move(+1); return true;
            case Qt::Key_Up: move(-1); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: choose(); return true;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace shell
