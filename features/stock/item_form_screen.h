/*
 * Declares the item form screen, which creates a new item when built without an id and edits an
 * existing one otherwise. Loaded carries one fetch result, the item masters plus an optional form,
 * into loaded(), which either fills the widgets through fill() or shows the gone message.
 * collect() reads the widgets back into an ItemForm for save(). m_form keeps the loaded copy, so
 * collect() can start from it. The unit, kind and category handlers, the price-list rows and the
 * conversion rows all change the widget set after build(), and fieldOrder() and moveNext() walk
 * the fields for keyboard entry.
 */
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/stock/items.h"
#include "app/stock/stock_list.h"
#include "shell/ui_context.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace shell {
class ChipRow;
class NumberField;
struct NumberFieldOptions;
}  // namespace shell

namespace features::stock {

// The item form: a new item (no id) or an edit of one.
class ItemFormScreen : public QWidget {
    Q_OBJECT
public:
    // An empty itemId means a new item; a value names the item to load and edit.
    ItemFormScreen(const shell::ScreenContext& context, std::optional<std::int64_t> itemId, QWidget* parent = nullptr);
    ~ItemFormScreen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One fetch result, passed to loaded() as a single value so the masters and the form arrive
    // together.
    struct Loaded {
        app::stock::ItemMasters masters;
        std::optional<app::stock::ItemForm> form;  // none: the item is gone
    };
    // Pairs one price list's id with the field that holds this item's rate on that list.
    struct PriceBox {
        std::int64_t listId = 0;
        shell::NumberField* field = nullptr;
    };
    // The widgets of one unit-conversion line: the row container, the other unit's picker, the
    // factor field and the label that shows the item's own unit.
    struct ConversionRow {
        QWidget* row = nullptr;
        QComboBox* unit = nullptr;
        shell::NumberField* factor = nullptr;
        QLabel* ownUnit = nullptr;
    };

    // Builds the widget tree from the cards below; numberField() and lineEdit() make fields with
    // object names, and watchKeys() routes a field's key events to eventFilter().
    void build();
    QWidget* buildNameCard();
    QWidget* buildRatesCard();
    QWidget* buildPriceListCard();
    QWidget* buildStockCard();
    QWidget* buildUnitsCard();
    QWidget* buildCodesCard();
    shell::NumberField* numberField(const shell::NumberFieldOptions& options, const char* name);
    QLineEdit* lineEdit(const char* name);
    void watchKeys(QWidget* w);

    void loaded(const Loaded& data);
    void showGone(const QString& message);
    void fill(const app::stock::ItemForm& form);
    // Const: it reads the widgets and the loaded m_form and changes nothing.
    app::stock::ItemForm collect() const;

    std::int64_t unitId() const;
    std::string unitCode(std::int64_t id) const;
    void unitChanged();
    void kindChanged();
    void categoryChosen();
    void cancelNewCategory();
    void openNewPriceList();
    void addConversion(std::int64_t unitId, app::MilliQty factor);
    void removeConversion(QWidget* row);
    void refillConversionUnits(ConversionRow& row, std::int64_t keep);
    // Takes the old field and a decimal count and returns the field that replaces it.
    shell::NumberField* replaceQuantity(shell::NumberField* old, int decimals);

    // The ordered list of fields that moveNext() walks from a given widget.
    std::vector<QWidget*> fieldOrder() const;
    void moveNext(QWidget* from);
    void markDirty();
    void say(const QString& text);
    void save();

    // Copy of the screen context, kept for the widget's whole life.
    shell::ScreenContext m_ctx;
    std::optional<std::int64_t> m_itemId;
    app::stock::ItemMasters m_masters;
    app::stock::ItemForm m_form;  // as loaded: what the form keeps without showing
    // m_ready, m_dirty and m_saving are separate flags for a finished load, unsaved edits and a
    // save in flight.
    bool m_ready = false;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_openingRateTouched = false;
    int m_lastCategory = 0;
    std::function<void()> m_removeGuard;
    bool m_navGone = false;
    bool m_watchingAncestors = false;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_formBox = nullptr;
    QLabel* m_status = nullptr;

    shell::ChipRow* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_nameLocal = nullptr;
    QLineEdit* m_aliases = nullptr;
    QComboBox* m_category = nullptr;
    QWidget* m_newCategoryBox = nullptr;
    QLineEdit* m_newCategory = nullptr;
    QComboBox* m_unit = nullptr;

    shell::NumberField* m_sale = nullptr;
    QLabel* m_saleUnit = nullptr;
    shell::NumberField* m_purchase = nullptr;
    shell::NumberField* m_mrp = nullptr;
    QCheckBox* m_inclusive = nullptr;
    QLabel* m_inclusiveBody = nullptr;
    shell::ChipRow* m_gst = nullptr;
    QLabel* m_hsnLabel = nullptr;
    QLineEdit* m_hsn = nullptr;
    shell::NumberField* m_cess = nullptr;

    QFormLayout* m_priceForm = nullptr;
    // One entry per price list shown in the price-list card.
    std::vector<PriceBox> m_priceBoxes;
    QPushButton* m_addPriceList = nullptr;
    QWidget* m_newListBox = nullptr;
    QLineEdit* m_newListName = nullptr;
    shell::NumberField* m_newListRate = nullptr;

    QWidget* m_stockCard = nullptr;
    QLabel* m_openingLabel = nullptr;
    QFormLayout* m_stockForm = nullptr;
    shell::NumberField* m_opening = nullptr;
    shell::NumberField* m_openingRate = nullptr;
    shell::NumberField* m_minStock = nullptr;
    QCheckBox* m_daily = nullptr;
    QCheckBox* m_batches = nullptr;
    QCheckBox* m_serials = nullptr;

    QWidget* m_unitsCard = nullptr;
    QVBoxLayout* m_conversionBox = nullptr;
    // One entry per conversion line in m_conversionBox, in the order shown.
    std::vector<ConversionRow> m_conversions;
    QPushButton* m_addConversion = nullptr;

    QLineEdit* m_barcode = nullptr;
    QPushButton* m_makeBarcode = nullptr;
    QLineEdit* m_sku = nullptr;

    QPushButton* m_save = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace features::stock
