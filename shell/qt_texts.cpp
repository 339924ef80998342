/*
 * A translator installed in the application that gives Qt's own widget texts in the app's current
 * language. Qt calls translate with a context and an English source text. keyFor maps that pair to
 * a key through kSources, and the words come from the language's "qt" texts under that key. Pairs
 * not listed, and English itself, give an empty result, which leaves Qt's own wording. When the
 * language changes, refresh sends LanguageChange so that widgets handling it ask for their texts
 * again.
 */
#include "shell/qt_texts.h"

#include <QApplication>
#include <QEvent>
#include <string>
#include <unordered_map>

namespace shell {

namespace {

// Qt 6's own texts, by the context Qt asks with: the standard buttons
// (QPlatformTheme, and QGnomeTheme on GNOME desktops), the message box, the
// edit menus of text fields and spin boxes, the scroll bar's menu, the input
// and progress dialogs, and Qt's own file dialog with its model. Several
// sources share one key ("&Save" and "Save"). Keyboard names in shortcuts
// ("Ctrl", "Del") stay as printed on the keys.
constexpr QtTexts::Source kSources[] = {
    {"QPlatformTheme", "OK", "ok"},
    {"QPlatformTheme", "Save", "save"},
    {"QPlatformTheme", "Save All", "saveAll"},
    {"QPlatformTheme", "Open", "open"},
    {"QPlatformTheme", "&Yes", "yes"},
    {"QPlatformTheme", "Yes to &All", "yesToAll"},
    {"QPlatformTheme", "&No", "no"},
    {"QPlatformTheme", "N&o to All", "noToAll"},
    {"QPlatformTheme", "Abort", "abort"},
    {"QPlatformTheme", "Retry", "retry"},
    {"QPlatformTheme", "Ignore", "ignore"},
    {"QPlatformTheme", "Close", "close"},
    {"QPlatformTheme", "Cancel", "cancel"},
    {"QPlatformTheme", "Discard", "discard"},
    {"QPlatformTheme", "Help", "help"},
    {"QPlatformTheme", "Apply", "apply"},
    {"QPlatformTheme", "Reset", "reset"},
    {"QPlatformTheme", "Restore Defaults", "restoreDefaults"},
    {"QGnomeTheme", "&OK", "ok"},
    {"QGnomeTheme", "&Save", "save"},
    {"QGnomeTheme", "&Cancel", "cancel"},
    {"QGnomeTheme", "&Close", "close"},
    {"QGnomeTheme", "Close without Saving", "closeWithoutSaving"},
    {"QMessageBox", "Show Details...", "showDetails"},
    {"QMessageBox", "Hide Details...", "hideDetails"},

    {"QLineEdit", "&Undo", "undo"},
    {"QLineEdit", "&Redo", "redo"},
    {"QLineEdit", "Cu&t", "cut"},
    {"QLineEdit", "&Copy", "copy"},
    {"QLineEdit", "&Paste", "paste"},
    {"QLineEdit", "Delete", "delete"},
    {"QLineEdit", "Select All", "selectAll"},
    {"QWidgetTextControl", "&Undo", "undo"},
    {"QWidgetTextControl", "&Redo", "redo"},
    {"QWidgetTextControl", "Cu&t", "cut"},
    {"QWidgetTextControl", "&Copy", "copy"},
    {"QWidgetTextControl", "Copy &Link Location", "copyLink"},
    {"QWidgetTextControl", "&Paste", "paste"},
    {"QWidgetTextControl", "Delete", "delete"},
    {"QWidgetTextControl", "Select All", "selectAll"},
    {"QAbstractSpinBox", "&Select All", "selectAll"},
    {"QAbstractSpinBox", "&Step up", "stepUp"},
    {"QAbstractSpinBox", "Step &down", "stepDown"},

    {"QScrollBar", "Scroll here", "scrollHere"},
    {"QScrollBar", "Left edge", "leftEdge"},
    {"QScrollBar", "Right edge", "rightEdge"},
    {"QScrollBar", "Top", "top"},
    {"QScrollBar", "Bottom", "bottom"},
    {"QScrollBar", "Page left", "pageLeft"},
    {"QScrollBar", "Page right", "pageRight"},
    {"QScrollBar", "Page up", "pageUp"},
    {"QScrollBar", "Page down", "pageDown"},
    {"QScrollBar", "Scroll left", "scrollLeft"},
    {"QScrollBar", "Scroll right", "scrollRight"},
    {"QScrollBar", "Scroll up", "scrollUp"},
    {"QScrollBar", "Scroll down", "scrollDown"},

    {"QInputDialog", "Enter a value:", "enterValue"},
    {"QProgressDialog", "Cancel", "cancel"},

    {"QFileDialog", "Look in:", "lookIn"},
    {"QFileDialog", "Back", "back"},
    {"QFileDialog", "Go back", "goBack"},
    {"QFileDialog", "Forward", "forward"},
    {"QFileDialog", "Go forward", "goForward"},
    {"QFileDialog", "Parent Directory", "parentFolder"},
    {"QFileDialog", "Go to the parent directory", "goToParent"},
    {"QFileDialog", "Create New Folder", "createFolder"},
    {"QFileDialog", "Create a New Folder", "createFolder"},
    {"QFileDialog", "List View", "listView"},
    {"QFileDialog", "Change to list view mode", "listViewHint"},
    {"QFileDialog", "Detail View", "detailView"},
    {"QFileDialog", "Change to detail view mode", "detailViewHint"},
    {"QFileDialog", "Sidebar", "places"},
    {"QFileDialog", "List of places and bookmarks", "placesHint"},
    {"QFileDialog", "Files", "files"},
    {"QFileDialog", "Files of type:", "filesOfType"},
    {"QFileDialog", "File &name:", "fileName"},
    {"QFileDialog", "Directory:", "folderName"},
    {"QFileDialog", "&Open", "open"},
    {"QFileDialog", "&Save", "save"},
    {"QFileDialog", "&Choose", "choose"},
    {"QFileDialog", "Open", "open"},
    {"QFileDialog", "Save As", "saveAs"},
    {"QFileDialog", "Find Directory", "findFolder"},
    {"QFileDialog", "&Rename", "rename"},
    {"QFileDialog", "&Delete", "delete"},
    {"QFileDialog", "Show &hidden files", "showHidden"},
    {"QFileDialog", "&New Folder", "newFolder"},
    {"QFileDialog", "New Folder", "newFolderName"},
    {"QFileDialog", "Remove", "remove"},
    {"QFileDialog", "Directories", "folders"},
    {"QFileDialog", "All Files (*)", "allFiles"},
    {"QFileDialog", "Recent Places", "recentPlaces"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "replaceAsk"},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.", "folderNotFound"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.", "fileNotFound"},
    {"QFileDialog", "Could not delete directory.", "cannotDeleteFolder"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", "writeProtectedAsk"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "deleteAsk"},
    {"QFileSystemModel", "Computer", "computer"},
    {"QFileSystemModel", "Name", "name"},
    {"QFileSystemModel", "Size", "size"},
    {"QFileSystemModel", "Type", "type"},
    {"QFileSystemModel", "Date Modified", "dateModified"},
    {"QAbstractFileIconProvider", "Drive", "drive"},
    {"QAbstractFileIconProvider", "Folder", "folder"},
    {"QAbstractFileIconProvider", "Unknown", "unknown"},
};

// The context and the text are joined by the unit separator 0x1f, so pairs such as ("Q", "Save")
// and ("QS", "ave") never join into the same string.
std::string lookupKey(std::string_view context, std::string_view text) {
    std::string k;
    k.reserve(context.size() + 1 + text.size());
    k.append(context).push_back('\x1f');
    k.append(text);
    return k;
}

const char* keyFor(const char* context, const char* text) {
    // Built on the first call and kept for the life of the program; should a pair repeat, emplace
    // keeps its first entry.
    static const auto table = [] {
        std::unordered_map<std::string, const char*> map;
        for (const auto& s : kSources) map.emplace(lookupKey(s.context, s.text), s.key);
        return map;
    }();
    const auto found = table.find(lookupKey(context, text));
    // A pair that is not listed gives nullptr, which translate turns into no translation.
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

QtTexts::QtTexts(app::text::CurrentLanguage& language) : m_language(language) {
    // Qt's own dialogs, where these words show; a native one would speak the
    // language of the operating system.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // From here on Qt asks translate for each text it shows.
    QCoreApplication::installTranslator(this);
    // The listener only resends the change event; translate reads the current language on every
    // call, so nothing is cached here.
    m_stopListening = m_language.listen([](app::text::Language) { refresh(); });
}

QtTexts::~QtTexts() {
    // The listener is stopped first, so a language change during teardown sends no event.
    if (m_stopListening) m_stopListening();
    // ~QTranslator removes it too, but only after this object's own parts are
    // gone; Qt must not ask it anything after that.
    QCoreApplication::removeTranslator(this);
}

// The disambiguation and plural arguments are ignored, and lookup uses the context and the text
// alone.
QString QtTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    // Without a context or a source text there is nothing to look up, and Qt keeps its own
    // wording.
    if (!context || !sourceText) return {};
    // English is Qt's own wording, mnemonics included.
    if (m_language.get() == app::text::Language::En) return {};
    const char* key = keyFor(context, sourceText);
    if (!key) return {};
    // Sources that share a key, such as both "Create New Folder" texts, show the same words.
    return QString::fromStdString(m_language.text("qt", key));
}

void QtTexts::refresh() {
    if (auto* app = QCoreApplication::instance()) {
        // The same event Qt sends when a translator is installed, delivered at once to the
        // application object.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &change);
    }
}

// The whole table in its order, including sources that share a key.
std::span<const QtTexts::Source> QtTexts::sources() { return kSources; }

}  // namespace shell
