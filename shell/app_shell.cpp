#include "shell/app_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>

#include "app/text/date_format.h"
#include "app/text/error_message.h"
#include "shell/pin_pad.h"

namespace shell {

QString UiContext::errorText(const std::exception_ptr& e) const {
    return QString::fromStdString(app::text::errorMessage(e, language.get(), language.texts()));
}

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // shop and party names are data, never markup
    l->setWordWrap(true);
    if (name) l->setObjectName(name);
    return l;
}

QLabel* heading(const QString& text, QWidget* parent, double scale = 1.6) {
    auto* l = plainLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(true);
    l->setFont(f);
    return l;
}

const std::pair<Area, const char*> kRailAreas[] = {
    {Area::Home, "areaHome"},       {Area::Sale, "areaSale"},    {Area::Purchase, "areaPurchase"},
    {Area::Money, "areaMoney"},     {Area::Stock, "areaStock"},  {Area::Parties, "areaParties"},
    {Area::Reports, "areaReports"}, {Area::Settings, "areaSettings"},
};

}  // namespace

CardButton::CardButton(const QString& title, const QString& body, QWidget* parent)
    : QPushButton(parent) {
    setText(title + "\n" + body);
    setMinimumHeight(72);
    setStyleSheet("text-align: left; padding: 12px;");
}

void CardButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

AppShell::AppShell(UiContext ui, app::books::Lifecycle& lifecycle, const ScreenRegistry& registry,
                   app::Preferences& preferences, QWidget* parent)
    : QStackedWidget(parent),
      m_ui(ui),
      m_life(lifecycle),
      m_registry(registry),
      m_preferences(preferences),
      m_prefs(readDisplayPrefs(preferences)) {
    setObjectName("appShell");
    m_failure = plainLabel("", this, "failure");
    m_failure->setAlignment(Qt::AlignCenter);
    addWidget(m_failure);
    buildPicker();
    buildPin();
    buildFrame();
    m_unregister.push_back(m_nav.addGuard([this](const NavEntry& target, Navigator::Answer answer) {
        answer(allowed(target));
    }));
    m_unregister.push_back(m_nav.listen([this] { showScreen(); }));
    registerKeys();
    applyFont();
}

AppShell::~AppShell() {
    for (auto& f : m_unregister) f();
}

void AppShell::start() {
    m_life.boot();
    if (m_life.appBook()) {
        // Display preferences survive a lost preference store through the app book.
        const auto mirrored = m_life.appBook()
                                  ->run([](app::db::Session& s) {
                                      return app::books::readAppSetting(s, "prefs", nullptr);
                                  })
                                  .get();
        if (!mirrored.is_null() && !m_preferences.get("tarlo.prefs")) {
            m_prefs = prefsFromJson(mirrored);
            applyFont();
            writeDisplayPrefs(m_preferences, m_prefs);
        }
    }
    showPhase();
}

void AppShell::run(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        QMessageBox::warning(this, QStringLiteral("Tarlo"), m_ui.errorText(std::current_exception()));
    }
    showPhase();
}

void AppShell::showPhase() {
    using app::books::Phase;
    switch (m_life.phase()) {
        case Phase::Boot:
        case Phase::Failed:
            m_failure->setText(m_ui.errorText(m_life.error()));
            setCurrentWidget(m_failure);
            break;
        case Phase::Pick:
        case Phase::Setup:
            buildPicker();
            setCurrentWidget(m_picker);
            if (auto* first = m_picker->findChild<CardButton*>()) first->setFocus();
            break;
        case Phase::Pin:
        case Phase::Ready:
            if (m_life.phase() == Phase::Pin || m_life.locked()) {
                const bool locked = m_life.locked();
                m_pinTitle->setText(m_ui.text("shell", locked ? "lockedTitle" : "pinTitle"));
                m_otherShop->setVisible(!locked);
                const bool practice = m_life.company() && m_life.company()->practice;
                m_pinPractice->setVisible(practice);
                m_pinPractice->setText(m_ui.text("shell", "practicePins",
                                                 {{"owner", std::string(app::books::kPracticeOwnerPin)},
                                                  {"staff", std::string(app::books::kPracticeStaffPin)}}));
                m_pad->clear();
                setCurrentWidget(m_pinPage);
                m_pad->setFocus();
            } else {
                m_banner->setVisible(m_life.company() && m_life.company()->practice);
                setCurrentWidget(m_frame);
                showScreen();
            }
            break;
    }
}

void AppShell::buildPicker() {
    if (m_picker) {
        removeWidget(m_picker);
        m_picker->deleteLater();
    }
    m_picker = new QWidget(this);
    m_picker->setObjectName("picker");
    auto* outer = new QVBoxLayout(m_picker);
    outer->setContentsMargins(48, 32, 48, 32);
    outer->addWidget(heading(m_ui.text("shell", "pickTitle"), m_picker));
    outer->addWidget(plainLabel(m_ui.text("shell", "pickBody"), m_picker));
    for (const auto& c : m_life.companies()) {
        QString when;
        if (c.lastOpenedAt) {
            const std::tm tm = app::localTime(app::parseIsoUtc(*c.lastOpenedAt));
            using namespace app::text;
            DateOptions options;
            options.day = DayStyle::Numeric;
            options.month = MonthStyle::Short;
            options.hour = HourStyle::HourMinute;
            const std::string stamp = formatDate(m_ui.language.get(),
                                                 CalendarDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                                                 options, TimeOfDay{tm.tm_hour, tm.tm_min});
            when = m_ui.text("shell", "openedWhen", {{"when", stamp}});
        }
        auto* card = new CardButton(QString::fromStdString(c.name), when, m_picker);
        card->setObjectName(QString("company-%1").arg(c.id));
        connect(card, &QPushButton::clicked, this, [this, c] { run([&] { m_life.openCompany(c); }); });
        outer->addWidget(card);
    }
    auto* practice = new CardButton(m_ui.text("shell", "practiceTitle"), m_ui.text("shell", "practiceBody"), m_picker);
    practice->setObjectName("practiceCard");
    connect(practice, &QPushButton::clicked, this,
            [this] { run([&] { m_life.openPractice(app::books::Reset::No); }); });
    outer->addWidget(practice);
    outer->addStretch();
    addWidget(m_picker);
}

void AppShell::buildPin() {
    m_pinPage = new QWidget(this);
    m_pinPage->setObjectName("pinScreen");
    auto* layout = new QVBoxLayout(m_pinPage);
    layout->addStretch();
    m_pinTitle = heading(m_ui.text("shell", "pinTitle"), m_pinPage);
    m_pinTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pinTitle);
    auto* hint = plainLabel(m_ui.text("shell", "pinHint"), m_pinPage);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    m_pinPractice = plainLabel("", m_pinPage, "practicePins");
    m_pinPractice->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pinPractice);
    m_pad = new PinPad(m_ui.text("shell", "erase"), m_ui.text("shell", "clear"), m_pinPage);
    m_pad->setMaximumWidth(320);
    layout->addWidget(m_pad, 0, Qt::AlignHCenter);
    m_otherShop = new QPushButton(m_ui.text("shell", "otherShop"), m_pinPage);
    m_otherShop->setObjectName("otherShop");
    connect(m_otherShop, &QPushButton::clicked, this, [this] { run([&] { m_life.leave(); }); });
    layout->addWidget(m_otherShop, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_pad, &PinPad::submitted, this, &AppShell::enterPin);
    addWidget(m_pinPage);
}

void AppShell::enterPin(const QString& pin) {
    bool ok = false;
    try {
        ok = m_life.enterPin(pin.toStdString());
    } catch (...) {
        m_pad->refuse(m_ui.errorText(std::current_exception()));
        return;
    }
    if (!ok) {
        m_pad->refuse(m_ui.text("errors", "wrongPin"));
        return;
    }
    m_nav.reset();
    if (m_life.user() && !app::users::mayUseDetailed(*m_life.user()) && m_prefs.mode == ViewMode::Detailed) {
        m_prefs.mode = ViewMode::Simple;
        savePrefs();
    }
    showPhase();
}

void AppShell::buildFrame() {
    m_frame = new QWidget(this);
    m_frame->setObjectName("frame");
    auto* columns = new QHBoxLayout(m_frame);
    columns->setContentsMargins(0, 0, 0, 0);

    auto* rail = new QWidget(m_frame);
    rail->setObjectName("rail");
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->addWidget(heading("Tarlo", rail, 1.2));
    for (const auto& [area, key] : kRailAreas) {
        if (area == Area::Settings) railLayout->addStretch();
        auto* b = new QPushButton(m_ui.text("shell", key), rail);
        b->setObjectName(QString("rail-") + QString::fromLatin1(areaCode(area).data()));
        b->setCheckable(true);
        b->setMinimumHeight(40);
        const Area a = area;
        connect(b, &QPushButton::clicked, this, [this, a] { m_nav.goFromRail(a); });
        m_rail.emplace_back(area, b);
        railLayout->addWidget(b);
    }
    columns->addWidget(rail);

    auto* main = new QVBoxLayout;
    auto* header = new QHBoxLayout;
    m_back = new QPushButton(m_ui.text("shell", "back") + "  Esc", m_frame);
    m_back->setObjectName("back");
    connect(m_back, &QPushButton::clicked, this, [this] { m_nav.back(); });
    header->addWidget(m_back);
    m_title = heading("", m_frame, 1.3);
    header->addWidget(m_title, 1);
    auto* smaller = new QPushButton(m_ui.text("shell", "smallerText") + "  Ctrl -", m_frame);
    auto* bigger = new QPushButton(m_ui.text("shell", "biggerText") + "  Ctrl +", m_frame);
    auto* lock = new QPushButton(m_ui.text("shell", "lock"), m_frame);
    lock->setObjectName("lock");
    lock->setToolTip(m_ui.text("shell", "lockHint"));
    connect(smaller, &QPushButton::clicked, this, [this] { changeScale(-1); });
    connect(bigger, &QPushButton::clicked, this, [this] { changeScale(+1); });
    connect(lock, &QPushButton::clicked, this, [this] { m_life.lock(); showPhase(); });
    header->addWidget(smaller);
    header->addWidget(bigger);
    header->addWidget(lock);
    main->addLayout(header);

    m_banner = new QWidget(m_frame);
    m_banner->setObjectName("practiceBanner");
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->addWidget(plainLabel(m_ui.text("shell", "practiceBanner"), m_banner), 1);
    auto* fresh = new QPushButton(m_ui.text("shell", "startFresh"), m_banner);
    auto* leave = new QPushButton(m_ui.text("shell", "leavePractice"), m_banner);
    connect(fresh, &QPushButton::clicked, this, [this] {
        const auto answer = QMessageBox::question(this, m_ui.text("shell", "startFresh"), m_ui.text("shell", "startFreshAsk"));
        if (answer == QMessageBox::Yes) run([&] { m_life.openPractice(app::books::Reset::Yes); });
    });
    connect(leave, &QPushButton::clicked, this, [this] { run([&] { m_life.leave(); }); });
    bannerLayout->addWidget(fresh);
    bannerLayout->addWidget(leave);
    main->addWidget(m_banner);

    m_content = new QStackedWidget(m_frame);
    m_content->setObjectName("content");
    main->addWidget(m_content, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(plainLabel(m_ui.text("shell", "noHeldBills"), m_frame), 1);
    m_backupState = plainLabel(m_ui.text("shell", "noBackup"), m_frame, "backupState");
    footer->addWidget(m_backupState);
    main->addLayout(footer);
    columns->addLayout(main, 1);
    addWidget(m_frame);

    m_lastBackup = std::make_unique<LiveQuery<app::db::Rows>>(m_ui.current, [](app::db::Session& s) {
        return s.select("SELECT max(at) AS at FROM backups WHERE status = 'ok'");
    });
    connect(m_lastBackup.get(), &LiveQueryBase::dataChanged, this, [this] {
        const auto at = (*m_lastBackup->data())[0]["at"].optText();
        if (!at) {
            m_backupState->setText(m_ui.text("shell", "noBackup"));
            return;
        }
        using namespace std::chrono;
        const auto when = app::parseIsoUtc(*at);
        // Calendar days where the shop is, not 24-hour spans.
        const auto dayOf = [](const std::string& d) {
            return sys_days{year{std::stoi(d.substr(0, 4))} / std::stoi(d.substr(5, 2)) / std::stoi(d.substr(8, 2))};
        };
        const auto days = (dayOf(app::localDate(m_ui.clock.now())) - dayOf(app::localDate(when))).count();
        const std::tm tm = app::localTime(when);
        const QString time = QString("%1:%2").arg(tm.tm_hour, 2, 10, QChar('0')).arg(tm.tm_min, 2, 10, QChar('0'));
        m_backupState->setText(m_ui.text("shell", "backupDays",
                                         {{"count", std::int64_t(days)}, {"time", time.toStdString()}}));
    });
    m_lastBackup->start();
}

bool AppShell::allowed(const NavEntry& target) const {
    const ScreenInfo* info = m_registry.find(target.route);
    if (!info || !info->create) return false;
    if (info->detailedOnly == DetailedOnly::Yes && m_prefs.mode != ViewMode::Detailed) return false;
    if (!info->permission.empty()) {
        const auto& user = m_life.user();
        if (!user || !app::users::hasPermission(user->role, info->permission)) return false;
    }
    return true;
}

void AppShell::showScreen() {
    if (currentWidget() != m_frame) return;
    const NavEntry& entry = m_nav.current();
    const ScreenInfo* info = m_registry.find(entry.route);
    for (auto& [area, button] : m_rail) button->setChecked(info && info->area == area);
    m_back->setEnabled(m_nav.canGoBack());
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        old->deleteLater();
    }
    QWidget* screen = nullptr;
    if (!info || !info->create) {
        screen = plainLabel(m_ui.text("shell", "screenMissing"), m_content);
    } else {
        const ScreenContext context{m_ui, m_nav, m_registry, m_life.company() ? m_life.company()->name : ""};
        try {
            screen = info->create(context, entry);
        } catch (...) {
            // A screen that fails is replaced by the user's words; the frame stays usable.
            screen = plainLabel(m_ui.errorText(std::current_exception()), m_content);
        }
        m_title->setText(m_ui.text("shell", info->titleKey));
    }
    m_content->addWidget(screen);
    m_content->setCurrentWidget(screen);
    screen->setFocus();
}

void AppShell::applyFont() {
    static const double base = QApplication::font().pointSizeF();
    QFont f = QApplication::font();
    f.setPointSizeF(base * m_prefs.scale);
    QApplication::setFont(f);
}

void AppShell::changeScale(int step) {
    m_prefs.scale = stepScale(m_prefs.scale, step);
    applyFont();
    savePrefs();
}

void AppShell::savePrefs() {
    writeDisplayPrefs(m_preferences, m_prefs);
    if (m_life.appBook()) {
        const auto json = prefsToJson(m_prefs);
        // Mirrored to the app book so the choice survives a new preference store; never blocks.
        m_life.appBook()->run([json, &clock = m_ui.clock](app::db::Session& s) {
            try {
                app::books::writeAppSetting(s, "prefs", json, clock);
            } catch (...) {
            }
        });
    }
}

void AppShell::registerKeys() {
    const auto inFrame = [this] { return currentWidget() == m_frame; };
    const auto goTo = [this, inFrame](const char* route, nlohmann::json params = nlohmann::json::object()) {
        return [this, inFrame, route, params] {
            if (!inFrame()) return false;
            m_nav.go({route, params});
            return true;
        };
    };
    m_unregister.push_back(m_keys.add({"F8", "F11"}, goTo("sale.bill")));
    m_unregister.push_back(m_keys.add({"F9"}, goTo("purchase.entry")));
    m_unregister.push_back(m_keys.add({"F6"}, goTo("money.inout", {{"tab", "in"}})));
    m_unregister.push_back(m_keys.add({"F5"}, goTo("money.inout", {{"tab", "out"}})));
    m_unregister.push_back(m_keys.add({"F4"}, goTo("money.contra")));
    m_unregister.push_back(m_keys.add({"F12"}, goTo("sale.list")));
    m_unregister.push_back(m_keys.add({"F7"}, [this, inFrame] {
        if (!inFrame() || m_prefs.mode != ViewMode::Detailed) return false;
        m_nav.go({"detailed.journal", nlohmann::json::object()});
        return true;
    }));
    m_unregister.push_back(m_keys.add({"Ctrl+=", "Ctrl++"}, [this] {
        changeScale(+1);
        return true;
    }));
    m_unregister.push_back(m_keys.add({"Ctrl+-"}, [this] {
        changeScale(-1);
        return true;
    }));
    m_unregister.push_back(m_keys.add({"Esc"}, [this, inFrame] { return inFrame() && m_nav.back(); }));
}

}  // namespace shell
