/*
 * Follows crash reports from a JSON file in a folder to one fatal log record and the deletion of
 * the file. The fixture joins both channel ends in one process, with the plug-in on the host side,
 * and catches the log in a RecordingSink. Reports come from write() or from a forked child that
 * really aborts. drainAndReport then fetches them over the channel, logs them and has them
 * removed, and left() shows what is still on disk.
 */
#include "native/app/crash_handler.h"
#include "native/vexo/crash_reports_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/log.h"
#include "vexo/src/crash/x_crash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

class RecordingSink final : public vexo::LogSink {
public:
    vexo::LogLevel minLevel() const override { return vexo::LogLevel::trace; }
    void emit(const vexo::LogRecord& record) override { records.push_back(record); }
    std::vector<vexo::LogRecord> records;
};

// A crash report left by an earlier run, drained at the next start.
class CrashReportsTest : public ::testing::Test {
protected:
    CrashReportsTest() {
        vexo::Log::configure(sink);
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }
    // The log configuration outlives the fixture, so without this reset later tests would still
    // log into this sink.
    ~CrashReportsTest() override { vexo::Log::reset(); }

    QString folder() const { return dir.filePath(QStringLiteral("crash_reports")); }

    void write(const QString& name, const QByteArray& content) {
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QStringList left() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // Must stay above plugin, whose initializer calls folder() and so reads dir.
    QTemporaryDir dir;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    vexo::MessengerPair messengers;
    std::shared_ptr<CrashReportsPlugin> plugin = std::make_shared<CrashReportsPlugin>(folder());
};

TEST_F(CrashReportsTest, AReportIsLoggedAndRemovedAndAMalformedOneSkipped) {
    write(QStringLiteral("1700000000000-42.json"),
          R"({"platform":"linux","name":"SIGSEGV","reason":"bad address","time":1700000000000,)"
          R"("thread":42,"callStackSymbols":["0x1","0x2"]})");
    // Two kinds of malformed report: this JSON is cut off, while the next one parses but is an
    // array instead of an object.
    write(QStringLiteral("1700000000001-43.json"), "{\"platform\":\"linux\",\"name\":");
    write(QStringLiteral("1700000000002-44.json"), "[1, 2]");
    write(QStringLiteral("notes.txt"), "not a report");

    runTask(vexo::XCrash::drainAndReport(&messengers.app()));

    ASSERT_EQ(sink->records.size(), 1U);
    const vexo::LogRecord& record = sink->records[0];
    EXPECT_EQ(record.level, vexo::LogLevel::fatal);
    EXPECT_EQ(record.tag, QStringLiteral("vexo.crash"));
    EXPECT_EQ(record.message, QStringLiteral("native crash (linux): SIGSEGV \u2014 bad address"));
    EXPECT_EQ(vexo::errorText(record.error), QStringLiteral("bad address"));
    EXPECT_EQ(record.stackTrace.text, QStringLiteral("0x1\n0x2"));
    QStringList fields;
    for (const auto& field : record.fields) {
        fields << field.key + '=' + field.value;
    }
    // The id is the file name without ".json", and the comparison also fixes the order of the
    // fields.
    EXPECT_EQ(fields, (QStringList{"id=1700000000000-42", "platform=linux", "time=1700000000000",
                                   "thread=42"}));
    // The report was acknowledged and the malformed ones dropped; other files stay.
    EXPECT_EQ(left(), QStringList{"notes.txt"});
}

TEST_F(CrashReportsTest, AcknowledgingNeverReachesOutsideTheFolder) {
    write(QStringLiteral("a.json"), "{}");
    QFile outside(dir.filePath(QStringLiteral("keep.json")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const vexo::MethodChannel channel(messengers.app(), QStringLiteral("vexo/crash"));
    // Joined to the folder, "../keep" with ".json" added would name the keep.json created above.
    for (const char* id : {"../keep", "/tmp/keep", "..", ""}) {
        runTask(channel.invoke(QStringLiteral("ackCrash"), vexo::Value(id)));
    }
    EXPECT_TRUE(outside.exists());
    EXPECT_EQ(left(), QStringList{"a.json"});
    // A plain id does delete its report, so the files above survived because of their ids and not
    // because the call does nothing.
    runTask(channel.invoke(QStringLiteral("ackCrash"), vexo::Value("a")));
    EXPECT_TRUE(left().isEmpty());
}

TEST_F(CrashReportsTest, ACrashedProcessLeavesAReportForTheNextRun) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the child installs the handler, so the test process keeps its own signal handling.
        // If installing fails, _exit(3) ends the child without going back into the test runner,
        // and WIFSIGNALED below is then false.
        if (installCrashHandler(folder())) {
            std::abort();
        }
        ::_exit(3);
    }
    int status = 0;
    // Returns once the child has ended, so nothing is still writing the report when the folder is
    // listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the crash still ends the process";
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const QStringList reports = left();
    ASSERT_EQ(reports.size(), 1) << reports.join(' ').toStdString();
    EXPECT_TRUE(reports[0].endsWith(QStringLiteral("-%1.json").arg(child)));

    runTask(vexo::XCrash::drainAndReport(&messengers.app()));
    ASSERT_EQ(sink->records.size(), 1U);
    // Without a reason the message stops at the signal name, with no dash after it.
    EXPECT_EQ(sink->records[0].message, QStringLiteral("native crash (linux): SIGABRT"));
    EXPECT_TRUE(sink->records[0].stackTrace.text.startsWith(QStringLiteral("0x")));
    EXPECT_TRUE(left().isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
