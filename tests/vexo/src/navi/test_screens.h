#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_shell.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <typeinfo>
#include <vector>

namespace tovik::test {

// What happened to the screens of one test, in order ("push A", "active A", "detach A", ...).
using EventLog = QStringList;

// A screen that records its lifecycle and lets a test choose its policies. Its content is a
// coloured page with its name and, on request, two text fields and a button.
class TestScreen : public vexo::ResultScreen<int> {
public:
    TestScreen(QString name, EventLog* log, QColor colour = Qt::white)
        : name(std::move(name)), colour(colour), _log(log) {}

    QString name;
    QColor colour;
    bool withFields = false;
    bool escapeCloses = false;
    bool allowPop = true;
    bool allowSwipe = true;
    bool consumesBack = false;
    std::chrono::milliseconds duration{300};
    vexo::DeviceOrientations orientations = vexo::allOrientations();
    int presentersBuilt = 0;
    QLineEdit* firstField = nullptr;
    QLineEdit* secondField = nullptr;
    QPushButton* button = nullptr;

    void onPush() override { record("push"); }
    void onDetach() override {
        record("detach");
        ResultScreen::onDetach();
    }
    void onRemoved() override {
        record("removed");
        ResultScreen::onRemoved();
    }
    void onActive() override { record("active"); }
    void onInactive() override { record("inactive"); }
    bool handleBack() override {
        record("back");
        return consumesBack;
    }
    bool canPop() const override { return allowPop; }
    bool canSwipeBack() const override { return allowSwipe; }
    bool closesOnEscape() const override { return escapeCloses; }
    std::chrono::milliseconds transitionDuration() const override { return duration; }
    vexo::DeviceOrientations supportedOrientations() const override { return orientations; }

    QWidget* buildPresenter(QWidget* parent) override {
        ++presentersBuilt;
        auto* page = new QWidget(parent);
        page->setObjectName(name);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, colour);
        page->setPalette(palette);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel(name, page));
        if (withFields) {
            firstField = new QLineEdit(page);
            secondField = new QLineEdit(page);
            button = new QPushButton(QStringLiteral("OK"), page);
            layout->addWidget(firstField);
            layout->addWidget(secondField);
            layout->addWidget(button);
        }
        layout->addStretch();
        return page;
    }

protected:
    void record(const char* what) {
        if (_log) {
            _log->append(QString::fromLatin1(what) + QLatin1Char(' ') + name);
        }
    }

private:
    EventLog* _log;
};

// A screen that stands for a place: equal to any chat screen of the same dialog.
class ChatScreen : public TestScreen {
public:
    ChatScreen(QString dialogId, EventLog* log)
        : TestScreen(QStringLiteral("chat ") + dialogId, log), dialogId(std::move(dialogId)) {}

    QString dialogId;

    bool equals(const vexo::Screen& other) const override {
        auto* chat = dynamic_cast<const ChatScreen*>(&other);
        return chat && chat->dialogId == dialogId;
    }
    std::size_t hash() const override { return qHash(dialogId); }
};

// A home screen that is equal to any home and, optionally, hosts chat screens in its own pane
// (a list and detail layout when `beside`).
class HomeScreen : public TestScreen, public vexo::ScreenShell {
public:
    HomeScreen(EventLog* log, bool hostsChats = false)
        : TestScreen(QStringLiteral("home"), log), hostsChats(hostsChats) {}

    bool hostsChats;
    bool beside = false;
    std::vector<vexo::ScreenPtr> chats; // the last one is shown
    QStringList shown;

    bool equals(const vexo::Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(*this).hash_code(); }

    std::vector<vexo::ScreenPtr> pages() override {
        std::vector<vexo::ScreenPtr> visible;
        if (!chats.empty() && !chats.back()->popped()) {
            visible.push_back(chats.back());
        }
        return visible;
    }
    std::vector<vexo::ScreenPtr> hosted() override { return chats; }
    bool accept(const vexo::ScreenPtr& screen) override {
        if (!hostsChats || !dynamic_cast<ChatScreen*>(screen.get())) {
            return false;
        }
        chats.push_back(screen);
        return true;
    }
    void show(const vexo::ScreenPtr& screen) override {
        shown.append(static_cast<TestScreen&>(*screen).name);
        auto it = std::find(chats.begin(), chats.end(), screen);
        if (it != chats.end()) {
            std::rotate(it, it + 1, chats.end());
        }
    }
    void remove(const vexo::ScreenPtr& screen) override { std::erase(chats, screen); }
    bool isBeside() const override { return beside; }
};

// A screen that notifies when its content changed.
class NotifyingScreen : public TestScreen, public vexo::PublicEmitter {
public:
    using TestScreen::TestScreen;
    int rebuilds = 0;
    void rebuildPresenter(QWidget& presenter) override {
        ++rebuilds;
        TestScreen::rebuildPresenter(presenter);
    }
};

} // namespace tovik::test
