#pragma once

#include <QMainWindow>
#include <functional>

namespace host {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Work the window waits for before it goes (the closing backup). The
    // hook calls `proceed` when done; meanwhile further close requests are
    // ignored.
    using BeforeClose = std::function<void(std::function<void()> proceed)>;
    void setBeforeClose(BeforeClose hook) { m_beforeClose = std::move(hook); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Closing { No, Waiting, Done };
    BeforeClose m_beforeClose;
    Closing m_closing = Closing::No;
};

}  // namespace host
