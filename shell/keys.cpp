/*
 * Turns Qt key presses into combo names such as "Ctrl+K" and runs the shortcut registered under
 * that name. KeyDispatcher installs itself as an event filter on the whole application. Each key
 * press that reaches a widget is named by comboText and checked against the kClaimedKeys property
 * of that widget and its parents. It then goes to dispatch, which searches the shortcuts newest
 * first. Combos given to add pass through normaliseCombo, so they compare equal to what comboText
 * produces. addScreenKey ties a shortcut's removal to the destruction of its screen.
 */
#include "shell/keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace shell {

namespace {

// Names one key, or gives an empty string when the key has no name here. With Ctrl or Alt held,
// letters and digits come from the Qt key code, or else from the native virtual key, so Ctrl+C
// gives 'A' + (Key_C - Key_A) = "C".
QString keyName(const QKeyEvent& e, bool withCtrlOrAlt) {
    const int key = e.key();
    if (withCtrlOrAlt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar('A' + (key - Qt::Key_A)));
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
        // A layout without Latin letters: Windows still reports the physical
        // key's virtual code, which for letters and digits is its ASCII code.
        const quint32 vk = e.nativeVirtualKey();
        // For example, a key whose virtual code is 'K' gives "K" even when the layout's Qt key is
        // not a Latin letter.
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return QString(QChar(char(vk)));
    }
    switch (key) {
        case Qt::Key_Escape: return "Esc";
        case Qt::Key_Space: return "Space";
        case Qt::Key_Return:
        case Qt::Key_Enter: return "Enter";
        case Qt::Key_Tab: return "Tab";
        // Shift+Tab arrives as Backtab; naming it "Tab" lets comboText add "Shift" because the
        // name is longer than one character, giving "Shift+Tab".
        case Qt::Key_Backtab: return "Tab";
        case Qt::Key_Backspace: return "Backspace";
        case Qt::Key_Delete: return "Delete";
        case Qt::Key_Up: return "ArrowUp";
        case Qt::Key_Down: return "ArrowDown";
        case Qt::Key_Left: return "ArrowLeft";
        case Qt::Key_Right: return "ArrowRight";
        case Qt::Key_Home: return "Home";
        case Qt::Key_End: return "End";
        case Qt::Key_PageUp: return "PageUp";
        case Qt::Key_PageDown: return "PageDown";
        case Qt::Key_Equal: return "=";
        case Qt::Key_Plus: return "+";
        case Qt::Key_Minus: return "-";
        default: break;
    }
    // Qt numbers F1 to F35 in a row, so Key_F8 gives 8 - 1 + 1 and "F8".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "F" + QString::number(key - Qt::Key_F1 + 1);
    const QString text = e.text();
    // Any other key counts only when it yields one printable character, shown in upper case ("k"
    // becomes "K"); every other press gets the empty name, which comboText drops.
    if (text.size() == 1 && text[0].isPrint()) return text.toUpper();
    return QString();
}

}  // namespace

QString comboText(const QKeyEvent& e) {
    const auto mods = e.modifiers();
    // Control and Meta are both reported as "Ctrl".
    const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods & Qt::AltModifier;
    const QString key = keyName(e, ctrl || alt);
    if (key.isEmpty()) return QString();
    QStringList parts;
    if (ctrl) parts << "Ctrl";
    if (alt) parts << "Alt";
    // Shift is written only for named keys such as "ArrowUp". For a one-character name it is
    // already in the character (Shift+1 gives "!"), and Ctrl+Shift+K comes out as "Ctrl+K".
    if ((mods & Qt::ShiftModifier) && key.size() > 1) parts << "Shift";
    parts << key;
    return parts.join('+');
}

// Splitting "ctrl++" gives ["ctrl", "", ""]; dropping the last part and setting the new last one
// to "+" gives "Ctrl++". Multi-character names other than the four listed keep their spelling, so
// "ArrowUp" must already be written as comboText writes it.
QString normaliseCombo(const QString& combo) {
    // "Ctrl++" has an empty last part after splitting; it stands for "+".
    QStringList parts = combo.split('+');
    if (combo.endsWith("++")) {
        parts.removeLast();
        parts.last() = "+";
    }
    for (auto& p : parts) {
        if (p.compare("Escape", Qt::CaseInsensitive) == 0 || p.compare("Esc", Qt::CaseInsensitive) == 0) p = "Esc";
        else if (p.compare("ctrl", Qt::CaseInsensitive) == 0) p = "Ctrl";
        else if (p.compare("alt", Qt::CaseInsensitive) == 0) p = "Alt";
        else if (p.compare("shift", Qt::CaseInsensitive) == 0) p = "Shift";
        else if (p.size() == 1) p = p.toUpper();
    }
    return parts.join('+');
}

// Without an application object no filter is installed, and presses reach the dispatcher only
// through direct calls to dispatch.
KeyDispatcher::KeyDispatcher(QObject* parent) : QObject(parent) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

// Ids only grow and are never reused, so the map's order is registration order. The returned
// remover erases by id, so a second call finds nothing and changes nothing.
std::function<void()> KeyDispatcher::add(const QStringList& combos, Handler handler, InDialog inDialog) {
    QStringList normal;
    for (const auto& c : combos) normal << normaliseCombo(c);
    const auto id = ++m_next;
    m_shortcuts.emplace(id, Shortcut{normal, std::move(handler), inDialog});
    return [this, id] { m_shortcuts.erase(id); };
}

bool KeyDispatcher::dispatch(const QString& combo, bool dialogOpen) {
    if (combo.isEmpty()) return false;
    for (auto it = m_shortcuts.rbegin(); it != m_shortcuts.rend(); ++it) {
        if (!it->second.combos.contains(combo)) continue;
        // The first matching shortcut decides. If it may not run while a dialog is open, the
        // search stops here, and older shortcuts for the same combo are not tried even if they are
        // marked InDialog::Yes.
        if (dialogOpen && it->second.inDialog == InDialog::No) return false;
        // Copy: the handler may remove shortcuts, this one included.
        const Handler handler = it->second.handler;
        // A handler answering false passes the press on to older shortcuts for the same combo.
        if (handler()) return true;
    }
    return false;
}

// Returning true swallows the press, so the focused widget never sees a combo that a handler
// consumed.
bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    if (!watched->isWidgetType()) return false;
    // A key event ignored by a widget travels on to its parents; look at it
    // once only, at the first widget. (Addresses alone do not tell: separate
    // events made on the stack often share one.)
    auto* widget = static_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event == m_lastEvent && key->key() == m_lastKey && m_lastWidget && widget != m_lastWidget &&
        widget->isAncestorOf(m_lastWidget))
        return false;
    // Remembered so that, when the same press travels on to the parent widgets, it is recognised
    // as a repeat.
    m_lastEvent = event;
    m_lastKey = key->key();
    m_lastWidget = widget;
    // Menus count as popups, so an open menu also limits the search to InDialog::Yes shortcuts.
    const bool dialogOpen = QApplication::activeModalWidget() || QApplication::activePopupWidget();
    const QString combo = comboText(*key);
    // A claim on the widget or on any of its parents lets the press through to the widgets
    // untouched.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kClaimedKeys).toStringList().contains(combo)) return false;
    return dispatch(combo, dialogOpen);
}

// The handler declines while the screen is hidden or gone, so another shortcut for the same combo
// can take the press.
void addScreenKey(KeyDispatcher* keys, QWidget* screen, const QStringList& combos, std::function<void()> action) {
    if (!keys || !screen) return;
    QPointer<QWidget> guard(screen);
    auto remove = keys->add(combos, [guard, action = std::move(action)] {
        if (!guard || !guard->isVisible()) return false;
        action();
        return true;
    });
    // The connection uses keys as its context, so it is dropped if the dispatcher goes first.
    QObject::connect(screen, &QObject::destroyed, keys, [remove] { remove(); });
}

}  // namespace shell
