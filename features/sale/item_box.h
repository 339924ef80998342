#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/sale/billing_items.h"
#include "app/sale/scanner.h"
#include "app/search/search_index.h"
#include "shell/ui_context.h"

class QKeyEvent;
class QLineEdit;
class QListWidget;

namespace features::sale {

// Where the cashier types an item: a few letters (any script), a code, or a
// scanner's burst. The best 7 matches show under the box with what is left
// in stock after this bill and the rate; a last row makes a new item of the
// typed text.
class ItemBox : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kRows = 7;
    // The time a key was pressed, in milliseconds. Real keyboards and
    // scanners stamp their events; an event without a stamp (one made by a
    // program) counts as typed by hand.
    using KeyTime = std::function<std::int64_t(const QKeyEvent&)>;
    // What of an item is already on the bill.
    using OnBill = std::function<app::MilliQty(std::int64_t itemId)>;

    ItemBox(const shell::UiContext& ui, QWidget* parent = nullptr);

    void setItems(const std::vector<app::sale::BillingItem>* items, app::search::SearchIndex index);
    void setOnBill(OnBill onBill) { m_onBill = std::move(onBill); }
    // Stock is shown on bills and challans only.
    void setShowStock(bool show);
    void setKeyTime(KeyTime keyTime) { m_keyTime = std::move(keyTime); }
    QLineEdit* input() const { return m_edit; }
    int rowCount() const;
    int currentRow() const;
    // Empties the box and its list.
    void clear();
    // Alt+C: the typed text as a new item.
    void createFromText();

signals:
    void itemChosen(std::int64_t itemId);
    void codeEntered(const QString& code);
    void createRequested(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void move(int step);
    void enter(std::int64_t atMs);
    QString rowText(const app::sale::BillingItem& item) const;

    shell::UiContext m_ui;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    const std::vector<app::sale::BillingItem>* m_items = nullptr;
    app::search::SearchIndex m_index;
    std::vector<std::int64_t> m_shown;  // item ids, row by row; the create row follows
    OnBill m_onBill;
    KeyTime m_keyTime;
    bool m_showStock = true;
    app::sale::ScanDetector m_scan;
    std::int64_t m_handTime = 0;  // a made-up clock for unstamped keys, far apart
};

}  // namespace features::sale
