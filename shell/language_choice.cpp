#include "shell/language_choice.h"

#include "app/safety/activity_log.h"

namespace shell {

void chooseLanguage(const UiContext& ui, const std::optional<app::users::User>& user, app::text::Language language) {
    if (ui.language.get() == language) return;
    ui.language.set(language);
    std::shared_ptr<app::db::Book> book;
    try {
        book = ui.current.get();
    } catch (...) {
        return;  // no shop open (the picker, the wizard): nothing to log in
    }
    app::safety::ActivityEntry entry;
    entry.userId = user ? std::optional(user->id) : std::nullopt;
    entry.action = "settings.language";
    entry.summary = std::string(app::text::languageInfo(language).englishName);
    book->run([entry, &clock = ui.clock](app::db::Session& s) {
        try {
            app::safety::logActivity(s, entry, clock);
        } catch (...) {
            // The switch stands without its log line; a locked book must not undo it.
        }
    });
}

QComboBox* languageBox(const UiContext& ui, WhoActs who, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName("languageSwitch");
    box->setToolTip(ui.text("shell", "language"));
    box->setAccessibleName(ui.text("shell", "language"));
    for (const auto& info : app::text::languages()) {
        box->addItem(QString::fromUtf8(info.nativeName.data(), qsizetype(info.nativeName.size())),
                     int(info.language));
        if (info.language == ui.language.get()) box->setCurrentIndex(box->count() - 1);
    }
    QObject::connect(box, &QComboBox::activated, box, [ui, who = std::move(who), box](int index) {
        // The switch rebuilds the window, this box with it: not while its signal runs.
        const auto language = static_cast<app::text::Language>(box->itemData(index).toInt());
        QMetaObject::invokeMethod(
            box, [ui, user = who(), language] { chooseLanguage(ui, user, language); }, Qt::QueuedConnection);
    });
    return box;
}

}  // namespace shell
