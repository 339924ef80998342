#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/db/value.h"
#include "features/safety/services.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::settings {

using features::safety::Services;

// Everyone who uses this PC: add a person, change what they can do, a new
// PIN, turn off and on. The core refuses turning off oneself or the last
// owner; the buttons are not offered for them either.
class UsersSection : public QWidget {
    Q_OBJECT
public:
    UsersSection(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);

private:
    struct Person {
        std::int64_t id = 0;
        std::string name;
        std::string role;
        bool active = true;
        bool detailed = false;
    };
    void render();
    std::optional<Person> selected() const;
    void updateButtons();
    void addPerson();
    void changePin();
    void changeRole();
    void turnOff();
    void turnOn();
    void setDetailed(bool on);
    // One transaction on the book's worker, with the acting user's right checked inside it.
    void write(std::function<void(app::db::Tx&, std::int64_t actor)> work, std::function<void()> after);
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    Services& m_services;
    shell::LiveQuery<app::db::Rows> m_query;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_pin;
    QPushButton* m_role;
    QPushButton* m_onOff;
    QCheckBox* m_detailed;
    QLabel* m_message;
};

}  // namespace features::settings
