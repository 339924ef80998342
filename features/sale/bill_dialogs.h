#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/sale/billing_items.h"
#include "app/stock/stock_levels.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace features::sale {

// How much of the chosen item: starts at 1, selected, so a digit replaces
// it; the amount follows the typed quantity. Enter adds when the text reads.
class QuantityDialog : public QDialog {
    Q_OBJECT
public:
    QuantityDialog(const shell::UiContext& ui, const app::sale::BillingItem& item, app::MilliQty left,
                   bool showStock, QWidget* parent = nullptr);
    QLineEdit* input() const { return m_input; }

signals:
    void quantityChosen(app::MilliQty qty);

private:
    void update();
    void add();

    shell::UiContext m_ui;
    app::sale::BillingItem m_item;
    QLineEdit* m_input = nullptr;
    QLabel* m_amount = nullptr;
};

// "Which batch of {item}?": batches with stock, the one that expires first
// on top, and "Without batch" last. Nothing chosen means without a batch.
class BatchPicker : public QDialog {
    Q_OBJECT
public:
    BatchPicker(const shell::UiContext& ui, const app::sale::BillingItem& item,
                std::vector<app::stock::SaleBatch> batches, const std::string& today, QWidget* parent = nullptr);

signals:
    void batchChosen(std::optional<app::stock::SaleBatch> batch);

private:
    void choose();

    std::vector<app::stock::SaleBatch> m_batches;
    QListWidget* m_list = nullptr;
};

// The serial numbers going out: ticked from those in stock or typed (or
// scanned) one by one; Enter on an empty input or "Use these" takes them.
class SerialPicker : public QDialog {
    Q_OBJECT
public:
    SerialPicker(const shell::UiContext& ui, const app::sale::BillingItem& item,
                 std::vector<std::string> inStock, QWidget* parent = nullptr);

signals:
    void serialsChosen(std::vector<std::string> serials);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addTyped();
    void finish();
    void showCount();
    std::vector<std::string> picked() const;

    shell::UiContext m_ui;
    QListWidget* m_list = nullptr;
    QLineEdit* m_input = nullptr;
    QLabel* m_count = nullptr;
};

// The questions of the bill, each a yes or no.
bool askSellAnyway(QWidget* parent, const shell::UiContext& ui, const QString& title, const QString& body);
enum class RateAnswer { SaveForNextTime, OnlyThisBill };
RateAnswer askNewRate(QWidget* parent, const shell::UiContext& ui, const QString& title, const QString& body);
bool askCreditLimit(QWidget* parent, const shell::UiContext& ui, const QString& name, const QString& limit,
                    const QString& after);

}  // namespace features::sale
