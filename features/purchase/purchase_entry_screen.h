/*
 * Declares the purchase entry screen and EntryStart, the bundle of data the screen opens with.
 * EntryStart holds the draft key and bill state, an optional id and number when a saved bill is
 * changed, whether batches show, whether the entry was resumed, and lists of items and suppliers
 * with the shop and supplier states. The constructor takes the screen context and the navigation
 * entry. loaded receives an EntryStart by value, and the screen keeps its own working State in
 * m_state beside m_start.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/parties/party_search.h"
#include "app/purchase/purchase_bills.h"
#include "app/purchase/purchase_state.h"
#include "shell/chips.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/owner_pin_dialog.h"
#include "shell/picker_box.h"
#include "shell/ui_context.h"

namespace features::purchase {

// What purchase entry opens on.
struct EntryStart {
    std::string draftKey{};
    app::purchase::State state{};
    // An empty optional is distinct from every id value, so no id has to be reserved to mean a new
    // bill.
    std::optional<std::int64_t> editingId{};
    std::string number{};  // of the bill being changed
    bool showBatches = false;
    bool resumed = false;
    std::vector<app::purchase::PurchaseItem> items{};
    std::vector<app::parties::PartyRow> suppliers{};
    std::string shopState{};
    std::string supplierState{};
};

// "Goods came": the supplier's bill copied in, line by line; also a return
// of goods to a supplier, and the change of a saved bill.
class PurchaseEntryScreen : public QWidget {
    Q_OBJECT
public:
    PurchaseEntryScreen(const shell::ScreenContext& context, const shell::NavEntry& entry,
                        QWidget* parent = nullptr);

private:
    void loaded(EntryStart start);
    void fillHeader();
    void rebuildLines();
    void refreshTotals();
    void changed();
    void autosave();
    void pickSupplier(std::int64_t partyId);
    void pickItem(std::int64_t itemId);
    void save();
    void hold();
    void startFresh();
    void loadReturnables();
    void fillFromBill();
    void say(const QString& text);
    bool isReturn() const;

    shell::ScreenContext m_ctx;
    shell::OwnerGate m_gate;
    EntryStart m_start;
    app::purchase::State m_state;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_showBatches = false;
    app::Paise m_total{0};
    // Held by value, so the timer lives and dies with the screen.
    QTimer m_autosave;

    QLabel* m_title;
    QLabel* m_resumed;
    QPushButton* m_startFresh;
    shell::PickerBox* m_supplier;
    QLabel* m_supplierName;
    QLineEdit* m_billNo;
    QDateEdit* m_billDate;
    shell::PickerBox* m_itemPicker;
    QCheckBox* m_batchToggle;
    QWidget* m_returnBox;
    QComboBox* m_returnOf;
    QTableWidget* m_lines;

    QLabel* m_taxable;
    QLabel* m_gst;
    QLabel* m_roundOff;
    QLabel* m_totalLabel;
    QLabel* m_matches;
    QWidget* m_payBox;
    shell::ChipRow* m_pay;
    QLabel* m_paidLabel;
    shell::NumberField* m_paid;
    QLabel* m_owed;
    QLabel* m_message;
    QPushButton* m_save;
    QLabel* m_holdHint;
};

}  // namespace features::purchase
