#pragma once

// A screen reader's look at the running program over AT-SPI: tests/a11y/read_tree.py, run on
// this process, checks the nodes a test expects by role, name and state, and runs the action a
// test asks for on one of them, as a reader's user would. It needs the X display, session bus
// and accessibility bus that tests/a11y/run-atspi-test starts.

#include "tests/support/run_task.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace tovik::test {

inline const QStringList kReaderButton{QStringLiteral("push button"), QStringLiteral("button")};
inline const QStringList kReaderText{QStringLiteral("static"), QStringLiteral("label")};
inline const QStringList kReaderField{QStringLiteral("text"), QStringLiteral("entry")};
inline const QStringList kReaderToggle{QStringLiteral("check box"), QStringLiteral("toggle button"),
                                       QStringLiteral("switch")};
inline const QStringList kReaderRadio{QStringLiteral("radio button")};
inline const QStringList kReaderSlider{QStringLiteral("slider")};

// A node the reader must find: its role (one of `roles`) and its exact name, with what else is
// asked of it added by the `with...` calls.
struct ReaderExpects {
    QJsonObject json;

    ReaderExpects(const QStringList& roles, const QString& name)
        : json{{QStringLiteral("role"), QJsonArray::fromStringList(roles)},
               {QStringLiteral("name"), name}} {}

    // The name only starts with `prefix`.
    static ReaderExpects startingWith(const QStringList& roles, const QString& prefix) {
        ReaderExpects node(roles, QString());
        node.json.remove(QStringLiteral("name"));
        node.json.insert(QStringLiteral("prefix"), prefix);
        return node;
    }
    ReaderExpects with(const char* states) && {
        json.insert(QStringLiteral("states"), QJsonArray{QString::fromLatin1(states)});
        return std::move(*this);
    }
    ReaderExpects without(const char* states) && {
        json.insert(QStringLiteral("absent"), QJsonArray{QString::fromLatin1(states)});
        return std::move(*this);
    }
    // It offers `action` (the reader's action name: "Press", "Toggle", "ShowMenu").
    ReaderExpects offering(const char* action) && {
        QJsonArray actions = json.value(QStringLiteral("actions")).toArray();
        actions.append(QString::fromLatin1(action));
        json.insert(QStringLiteral("actions"), actions);
        return std::move(*this);
    }
    ReaderExpects valued(double value) && {
        json.insert(QStringLiteral("value"), value);
        return std::move(*this);
    }
    // It must not be in the tree (what a dialog or menu covers).
    ReaderExpects missing() && {
        json.insert(QStringLiteral("missing"), true);
        return std::move(*this);
    }
    // The reader runs `action` on it once every check held.
    ReaderExpects doing(const char* action) && {
        json.insert(QStringLiteral("do"), QString::fromLatin1(action));
        return std::move(*this);
    }
};

// What the program tells the screen reader while it lives: the changes of names and checks it
// announces, caught on their way to the reader. One at a time.
class HeardAnnouncements {
public:
    struct Heard {
        const QObject* object = nullptr;
        QAccessible::Event type = QAccessible::InvalidEvent;
        bool checkChanged = false;
    };

    HeardAnnouncements() : _before(QAccessible::installUpdateHandler(&hear)) { current() = this; }
    ~HeardAnnouncements() {
        QAccessible::installUpdateHandler(_before);
        current() = nullptr;
    }
    HeardAnnouncements(const HeardAnnouncements&) = delete;
    HeardAnnouncements& operator=(const HeardAnnouncements&) = delete;

    // How often a change of `object`'s check, or of its name, was announced.
    long checkChanges(const QObject* object) const {
        return std::count_if(heard.begin(), heard.end(), [&](const Heard& one) {
            return one.object == object && one.checkChanged;
        });
    }
    long renames(const QObject* object) const {
        return std::count_if(heard.begin(), heard.end(), [&](const Heard& one) {
            return one.object == object && one.type == QAccessible::NameChanged;
        });
    }

    std::vector<Heard> heard;

private:
    static HeardAnnouncements*& current() {
        static HeardAnnouncements* listening = nullptr;
        return listening;
    }
    static void hear(QAccessibleEvent* event) {
        if (HeardAnnouncements* listening = current()) {
            Heard one{event->object(), event->type(), false};
            if (event->type() == QAccessible::StateChanged) {
                one.checkChanged =
                    static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
            }
            listening->heard.push_back(one);
        }
    }

    QAccessible::UpdateHandler _before;
};

// Whether this run can read the tree; a test skips itself otherwise.
inline bool readerAvailable() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !qEnvironmentVariable("TOVIK_ATSPI_READER").isEmpty();
}
inline constexpr const char* kReaderSkip =
    "reads the tree over AT-SPI on an X display: run it through tests/a11y/run-atspi-test, which "
    "starts the buses and the display";

// Runs the reader on this process with `expected`; the program keeps answering it meanwhile.
inline void readTree(const std::vector<ReaderExpects>& expected, const std::string& what) {
    using namespace std::chrono_literals;
    QJsonArray nodes;
    for (const ReaderExpects& node : expected) {
        nodes.append(node.json);
    }
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QJsonDocument(nodes).toJson());
    file.flush();
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(qEnvironmentVariable("TOVIK_ATSPI_PYTHON", QStringLiteral("python3")),
                 {qEnvironmentVariable("TOVIK_ATSPI_READER"),
                  QString::number(QCoreApplication::applicationPid()), file.fileName()});
    ASSERT_TRUE(reader.waitForStarted());
    const bool ended = waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 120s);
    if (!ended) {
        reader.kill();
        reader.waitForFinished();
    }
    const QString output = QString::fromUtf8(reader.readAll());
    EXPECT_TRUE(ended) << what << ": the reader did not finish\n" << output.toStdString();
    EXPECT_EQ(reader.exitCode(), 0) << what << "\n" << output.toStdString();
}

} // namespace tovik::test
