/*
 * Declares the dialog that creates or edits a single stock offer, keeping the offer being changed
 * (none for a new one) together with the currently chosen kind and scope and every form widget it
 * builds. Two Pick rows, one for the offer's item and one for its free item, each pair an optional
 * id with its label, clear button and picker. collect gathers the form into OfferFields for save,
 * and say shows a message in m_message. A key callback and a QPointer to the dispatcher are kept
 * so the dialog can unhook its key later.
 */
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/stock/offers.h"
#include "app/stock/stock_list.h"
#include "shell/ui_context.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shell {
class ChipRow;
class NumberField;
class PickerBox;
}  // namespace shell

namespace features::stock {

// Makes or changes one offer. A refused save keeps the dialog open with the
// reason; a save closes it with "Offer {name} saved" and its undo.
class OfferDialog : public QDialog {
    Q_OBJECT
public:
    // `offer` is the one to change; none makes a new one.
    OfferDialog(const shell::ScreenContext& context, std::optional<app::stock::Offer> offer,
                QWidget* parent = nullptr);
    ~OfferDialog() override;

    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One pickable row: the chosen id, or none when nothing is picked, plus the widgets that show,
    // clear and choose it.
    struct Pick {
        std::optional<std::int64_t> id;
        QLabel* shown = nullptr;
        QPushButton* clear = nullptr;
        shell::PickerBox* box = nullptr;
    };
    QWidget* pickRow(Pick& pick, const char* name, QWidget* parent);
    // Passing std::nullopt clears the pick.
    void setPicked(Pick& pick, std::optional<std::int64_t> id);
    void mastersArrived(const app::stock::StockList& list);
    // resetValue says whether the value fields should be reset when the kind changes.
    void setKind(app::stock::OfferKind kind, bool resetValue);
    void setScope(app::stock::OfferScope scope);
    void checkPercent();
    void say(const QString& text);
    // Const, so it only reads the widgets and the chosen kind and scope.
    app::stock::OfferFields collect() const;

    shell::ScreenContext m_ctx;
    std::optional<app::stock::Offer> m_offer;
    app::stock::OfferKind m_kind = app::stock::OfferKind::Percent;
    app::stock::OfferScope m_scope = app::stock::OfferScope::Bill;
    // Display names keyed by item id.
    std::map<std::int64_t, QString> m_itemNames;
    // Called to take the dialog's key back off the dispatcher held in m_keys.
    std::function<void()> m_removeKey;
    QPointer<QObject> m_keys;  // the window's dispatcher may go before this dialog
    // Set while a save is in progress.
    bool m_saving = false;

    QLineEdit* m_name = nullptr;
    shell::ChipRow* m_kindChips = nullptr;
    QLabel* m_valueLabel = nullptr;
    shell::NumberField* m_percent = nullptr;
    shell::NumberField* m_amount = nullptr;
    shell::NumberField* m_freeQty = nullptr;
    shell::ChipRow* m_scopeChips = nullptr;
    QWidget* m_itemRow = nullptr;
    QLabel* m_itemLabel = nullptr;
    Pick m_item;
    QWidget* m_categoryRow = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QComboBox* m_category = nullptr;
    QWidget* m_freeRow = nullptr;
    QLabel* m_freeLabel = nullptr;
    Pick m_freeItem;
    shell::NumberField* m_minQty = nullptr;
    shell::NumberField* m_minBill = nullptr;
    QLineEdit* m_coupon = nullptr;
    QCheckBox* m_hasStart = nullptr;
    QDateEdit* m_starts = nullptr;
    QCheckBox* m_hasEnd = nullptr;
    QDateEdit* m_ends = nullptr;
    QCheckBox* m_on = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace features::stock
