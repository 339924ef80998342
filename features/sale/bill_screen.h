#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/sale/bill_party.h"
#include "app/sale/bill_settings.h"
#include "app/sale/bill_totals.h"
#include "app/sale/billing_items.h"
#include "app/sale/sale_state.h"
#include "app/search/search_index.h"
#include "app/stock/offers.h"
#include "app/stock/stock_levels.h"
#include "shell/navigation.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;
class QBoxLayout;

namespace shell {
class ChipRow;
}

namespace features::sale {

class DetailsPanel;
class ItemBox;
class LinesTable;
class PaymentPanel;
class TotalsPanel;

// The sale bill: a cashier makes it with the keyboard alone, item after
// item, then a payment key and Ctrl+A. The same screen makes the other sale
// documents and opens on a bill to change, return, convert or repeat. Its
// working copy is written as a draft 200 ms after every change, so nothing
// typed is ever lost.
class BillScreen : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Normal, Counter };

    BillScreen(const shell::ScreenContext& context, const shell::NavEntry& entry, Layout layout = Layout::Normal,
               QWidget* parent = nullptr);
    ~BillScreen() override;

    bool isLoaded() const { return m_loaded; }
    const app::sale::SaleState& state() const { return m_state; }
    const app::sale::ModeInfo& mode() const { return m_mode; }
    const std::string& draftKey() const { return m_key; }
    const std::vector<app::sale::BillingItem>& items() const { return m_items; }
    ItemBox* itemBox() const { return m_itemBox; }
    // The quick tiles of the counter: one unit, or the batch or serial picker.
    void addOne(std::int64_t itemId);
    // The box a counter puts its tiles in, under the lines.
    QVBoxLayout* belowLines() const { return m_belowLines; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The bill is on screen, and again whenever the items were read afresh.
    void itemsLoaded();

private:
    struct Loaded;
    void build();
    void load();
    void opened(Loaded loaded);
    void askToResumeLater(const std::string& key, const nlohmann::json& payload);

    // Everything the state shows, after any change of it.
    void changed(bool writeDraft = true);
    void recompute();
    void refreshHeader();
    void refreshCustomer();
    void setStateType(app::sale::DocType type);
    void readNumber();

    // Items.
    void choose(std::int64_t itemId);
    void chooseBatchAndSerials(const app::sale::BillingItem& item, std::optional<app::stock::SaleBatch> batch,
                               bool askQuantity);
    void askQuantity(const app::sale::BillingItem& item, std::optional<app::stock::SaleBatch> batch);
    void codeEntered(const QString& code);
    void createItem(const QString& name);
    void addItem(const app::sale::BillingItem& item, app::MilliQty qty, std::optional<app::stock::SaleBatch> batch,
                 std::vector<std::string> serials = {});
    app::MilliQty onBill(std::int64_t itemId) const;
    void reloadItems();

    // Lines.
    void qtyTyped(int position, const QString& text, bool entered);
    void rateTyped(int position, const QString& text, bool entered);
    void removeLine(int position);
    void rememberRate(std::int64_t itemId, app::Paise rate, std::optional<std::string> ownerPin);

    // Customer.
    void partyChosen(std::optional<std::int64_t> partyId, const QString& name);

    // Payment and saving.
    void setPay(app::sale::Pay pay);
    void save(bool print);
    struct SavedBill;
    void saved(const SavedBill& saved, bool print);
    void startFresh();
    void hold();
    void switchToHeld(int position);
    void openStored(const shell::NavEntry& target);
    void printAgain();
    void printSaved(std::int64_t voucherId);
    std::function<void(const QString&)> sayLater();

    // Drafts.
    void scheduleDraft();
    void writeDraft();
    void writeDraftOnLeaving();
    nlohmann::json payloadJson() const;

    void say(const QString& text, bool bad = true);
    std::int64_t userId() const;
    std::string screenId() const;

    shell::ScreenContext m_ctx;
    shell::NavEntry m_entry;
    Layout m_layout;
    shell::OwnerGate m_gate;

    // Read once per opening.
    app::sale::ShopInfo m_shop;
    app::sale::BillSettings m_settings;
    std::vector<app::sale::CustomBillField> m_fields;
    std::vector<app::sale::BillingItem> m_items;
    std::vector<app::stock::Offer> m_offers;
    std::optional<app::sale::BillParty> m_party;
    std::string m_number;  // the number the document gets, or has

    // The bill.
    bool m_loaded = false;
    std::string m_key;
    app::sale::SaleState m_state;
    app::sale::ModeInfo m_mode;
    app::sale::BillTotals m_totals;
    std::vector<app::sale::CarriedOffer> m_carried;
    bool m_overwriteChange = false;
    bool m_saving = false;
    bool m_wroteDraft = false;
    std::set<std::pair<std::string, std::int64_t>> m_askedRates;  // line key, rate
    struct LastSaved {
        std::int64_t voucherId = 0;
        std::string number;
        app::Paise total{0};
    };
    std::optional<LastSaved> m_last;
    bool m_mayRememberRates = false;
    bool m_applying = false;  // panels are being told the state; their signals are echoes

    QTimer* m_draftTimer = nullptr;

    // Widgets.
    QBoxLayout* m_outer = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_numberLine = nullptr;
    shell::ChipRow* m_types = nullptr;
    QPushButton* m_counterButton = nullptr;
    QWidget* m_customerBox = nullptr;
    QLabel* m_partyLine = nullptr;
    QLabel* m_balanceLine = nullptr;
    QLabel* m_limitLine = nullptr;
    QLineEdit* m_walkIn = nullptr;
    QWidget* m_walkInRow = nullptr;
    ItemBox* m_itemBox = nullptr;
    LinesTable* m_lines = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_belowLines = nullptr;
    TotalsPanel* m_totalsPanel = nullptr;
    PaymentPanel* m_payment = nullptr;
    DetailsPanel* m_details = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_lastButton = nullptr;
};

}  // namespace features::sale
