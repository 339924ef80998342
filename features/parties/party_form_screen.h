/*
 * Declares the party form, a widget that edits a stored party when Params carries an id and
 * otherwise starts a new party of the Params kind. A load produces one Loaded bundle for loaded():
 * the form, the party groups, the price lists and a rate-list flag. fill writes a PartyForm into
 * the widgets, and collect reads one back out for save to work from. Each address is an
 * AddressBlock child, and the friend declaration lets it reach the screen's private state. Enter
 * moves the focus from field to field and Ctrl+A saves; a save with no name is refused in words,
 * and the focus goes back to the name.
 */
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/parties/parties.h"
#include "app/parties/pincode.h"
#include "app/stock/stock_list.h"
#include "shell/ui_context.h"

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace shell {
class ChipRow;
class NumberField;
}  // namespace shell

namespace features::parties {

// Where an address block looks its PIN up; off the UI thread.
using PinLookup = std::function<std::optional<app::parties::PincodeInfo>(std::string_view)>;

// A PIN typed over before its answer arrives keeps the newer PIN's result; the older answer is
// ignored when it comes in.
class AddressBlock;

// The party form: a new party (of a kind, customer when none is said) or an
// edit of one.
class PartyFormScreen : public QWidget {
    Q_OBJECT
public:
    // With partyId set, the screen edits that stored party; without it, the screen starts a new
    // party of the given kind.
    struct Params {
        std::optional<std::int64_t> partyId;
        app::parties::PartyKind kind = app::parties::PartyKind::Customer;
    };
    // The lookup is empty unless one is passed. As PinLookup says, it runs off the UI thread, so
    // it must never touch a widget.
    PartyFormScreen(const shell::ScreenContext& context, Params params, PinLookup lookup = {},
                    QWidget* parent = nullptr);
    ~PartyFormScreen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class AddressBlock;
    struct Loaded {
        std::optional<app::parties::PartyForm> form;  // none: the party is gone
        std::vector<app::parties::PartyGroup> groups;
        std::vector<app::stock::PriceListRef> priceLists;
        bool rateLists = false;
    };

    void build();
    QWidget* buildWhoCard();
    QWidget* buildGstCard();
    QWidget* buildAddressCard();
    QWidget* buildUdhaarCard();
    QWidget* buildMoreCard();
    QLineEdit* lineEdit(const char* name, QWidget* parent);
    shell::NumberField* numberField(const char* name, bool money, QWidget* parent);
    void watchKeys(QWidget* w);

    void loaded(const Loaded& data);
    void showGone(const QString& message);
    void fill(const app::parties::PartyForm& form);
    app::parties::PartyForm collect() const;

    void gstinEdited();
    void showGstinStatus();
    void fillStates(QComboBox* box, const std::string& code) const;
    void fillGroups(std::optional<std::int64_t> chosen);
    void groupChosen();
    void closeNewGroup();
    void addGroup();
    AddressBlock* addAddress(const app::parties::Address& address);
    void removeAddress(AddressBlock* block);
    void updateRemoveButtons();

    // The order Enter follows through moveNext; from the name, the next field is the local name.
    std::vector<QWidget*> fieldOrder() const;
    void moveNext(QWidget* from);
    void markDirty();
    void say(const QString& text);
    void save();

    shell::ScreenContext m_ctx;
    Params m_params;
    PinLookup m_lookup;
    app::parties::PartyForm m_form;  // as loaded
    std::vector<app::parties::PartyGroup> m_groups;
    bool m_ready = false;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_addingGroup = false;
    int m_lastGroup = 0;
    std::function<void()> m_removeGuard;
    bool m_navGone = false;
    bool m_watchingAncestors = false;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_formBox = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_message = nullptr;

    shell::ChipRow* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_nameLocal = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_altPhone = nullptr;
    QLineEdit* m_email = nullptr;

    QLineEdit* m_gstin = nullptr;
    QLabel* m_gstinStatus = nullptr;
    QComboBox* m_state = nullptr;
    QLabel* m_stateHint = nullptr;
    QLineEdit* m_pan = nullptr;

    QVBoxLayout* m_addressBox = nullptr;
    std::vector<AddressBlock*> m_addresses;
    QPushButton* m_addAddress = nullptr;

    shell::NumberField* m_opening = nullptr;
    shell::ChipRow* m_side = nullptr;
    shell::NumberField* m_creditLimit = nullptr;
    shell::NumberField* m_creditDays = nullptr;

    QComboBox* m_group = nullptr;
    QWidget* m_newGroupBox = nullptr;
    QLineEdit* m_newGroup = nullptr;
    QPushButton* m_addGroup = nullptr;
    QFormLayout* m_moreForm = nullptr;
    QComboBox* m_rateList = nullptr;
    QDateEdit* m_birthday = nullptr;
    QDateEdit* m_anniversary = nullptr;
    QPlainTextEdit* m_notes = nullptr;

    QPushButton* m_save = nullptr;
};

}  // namespace features::parties
