#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

class QKeyEvent;

namespace shell {

// "Ctrl+K", "Alt+=", "Esc", "F8", "Ctrl+Shift+ArrowUp": the name a shortcut
// is registered under. Letters and digits with Ctrl or Alt go by the physical
// key, so the shortcut works whatever the keyboard layout.
QString comboText(const QKeyEvent& event);
// A registered combo in the same form ("ctrl+k" → "Ctrl+K", "Escape" → "Esc").
QString normaliseCombo(const QString& combo);

enum class InDialog { No, Yes };

// A widget that handles a key itself for the moment (Esc closing a picker's
// open list) lists its combo in this property, a QStringList; the dispatcher
// then leaves the press to it instead of going back.
inline constexpr char kClaimedKeys[] = "tarloClaimedKeys";

// The one application-wide key dispatcher. Shortcuts are searched newest
// first; a handler may decline by answering false and the search goes on.
// While a dialog, menu or popup is open only shortcuts marked InDialog::Yes
// run. It sits in front of every widget, so text fields cannot swallow the
// keys the program uses (Ctrl+A saves, not "select all").
class KeyDispatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool()>;

    explicit KeyDispatcher(QObject* parent = nullptr);
    // Gives a function that removes the shortcut.
    std::function<void()> add(const QStringList& combos, Handler handler,
                              InDialog inDialog = InDialog::No);
    // Whether the press was consumed.
    bool dispatch(const QString& combo, bool dialogOpen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shortcut {
        QStringList combos;
        Handler handler;
        InDialog inDialog;
    };
    std::map<std::uint64_t, Shortcut> m_shortcuts;  // by registration order
    const QEvent* m_lastEvent = nullptr;
    int m_lastKey = 0;
    QPointer<QWidget> m_lastWidget;
    std::uint64_t m_next = 0;
};

// A key of one screen, ahead of the window's own (Ctrl+A saves the form,
// not "select all"): it acts while `screen` is shown and goes with it.
// Nothing happens without a dispatcher (a screen built alone).
void addScreenKey(KeyDispatcher* keys, QWidget* screen, const QStringList& combos, std::function<void()> action);

}  // namespace shell
