/*
 * Tests file bookmarks and a file plug-in that is driven through its method channel, as an app
 * would drive it. Each fixture joins a channel to a plug-in over an in-memory messenger pair, so a
 * call passes through the channel, the registered handler and a test double before an answer or a
 * platform error comes back. The doubles write into lists and a script held by the fixture, which
 * the tests set before a call and inspect after it. The last tests use the real Qt chooser and a
 * private D-Bus daemon, and there the order of events matters: a handler or timer has to be in
 * place before the step that triggers it.
 */
#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

// ASSERT_TRUE returns from the enclosing function, so this has to be void, and a failure here does
// not stop the calling test. The bytes are flushed when the local QFile is destroyed, so the
// contents are on disk by the time a caller makes a bookmark.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FileBookmark, ResolvesTheSameFileAndTellsAReplacedOneFromAMissingOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("报告 1.txt"));
    writeFile(path, "first");
    const auto bookmark = FileBookmark::make(path);
    ASSERT_TRUE(bookmark);

    // std::get throws if the variant holds Unresolved, so an unexpected failure to resolve ends
    // the test here instead of comparing rubbish.
    auto resolved = std::get<FileBookmark::Resolved>(FileBookmark::resolve(*bookmark));
    EXPECT_EQ(resolved.path, path);
    EXPECT_FALSE(resolved.stale);

    // Another file put at the same path: still found, but stale. The old file is kept alive
    // under another name so the new one cannot reuse its inode.
    ASSERT_TRUE(QFile::rename(path, folder.filePath(QStringLiteral("kept"))));
    // The bookmark made from "first" has to notice that identity changed although the path still
    // matches, so path equality alone cannot be what decides staleness.
    writeFile(path, "second");
    resolved = std::get<FileBookmark::Resolved>(FileBookmark::resolve(*bookmark));
    EXPECT_EQ(resolved.path, path);
    EXPECT_TRUE(resolved.stale);

    // With nothing at the path the result changes kind: a replaced file is Resolved with stale
    // set, a missing one is Unresolved.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(std::holds_alternative<FileBookmark::Unresolved>(FileBookmark::resolve(*bookmark)));
    EXPECT_FALSE(FileBookmark::make(path)) << "no bookmark for a missing file";
}

TEST(FileBookmark, MalformedBytesNeverResolve) {
    QTemporaryDir folder;
    // A folder can be bookmarked as well as a file. The temporary one exists for the whole test,
    // so each broken variant below fails because of its bytes and not because its target is gone.
    const auto good = *FileBookmark::make(folder.path());
    // The edits follow the layout: four marker bytes, one version byte at index 4, and the path at
    // the end. Replacing the marker or the version keeps the length unchanged, so those cases
    // cannot be rejected by a length check alone.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("VXBM"),
        good.left(good.size() - 1), // truncated path
        good + "x",                 // trailing bytes
        QByteArray("XXBM") + good.mid(4),
        good.left(4) + char(2) + good.mid(5), // unknown version
    };
    for (const QByteArray& bytes : cases) {
        // Hex keeps the trace readable, since a bookmark can hold bytes that do not print.
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto result = FileBookmark::resolve(bytes);
        ASSERT_TRUE(std::holds_alternative<FileBookmark::Unresolved>(result));
        // The exact reason matters: a well-formed bookmark of a missing file is Unresolved too, so
        // the kind alone would not show that the bytes were rejected.
        EXPECT_EQ(std::get<FileBookmark::Unresolved>(result).reason, QStringLiteral("malformed"));
    }
}

class FilePluginTest : public ::testing::Test {
protected:
    // Called by each test instead of from SetUp, because the access probe has to be handed over at
    // construction and differs between tests. An empty probe leaves the plug-in with its default
    // behaviour.
    void install(ScopedAccess::AccessProbe probe = {}) {
        plugin = std::make_shared<FilePlugin>(std::move(probe));
        // The registrar lives only until install returns, while the handlers registered through it
        // have to go on answering later calls.
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    // Runs the asynchronous call to its end and returns the decoded answer. A platform error
    // surfaces as an exception, which failure() relies on.
    Value call(const QString& method, const Value& arguments) {
        return runTask(channel.invoke(method, arguments));
    }

    // Turns an expected error into a value that can be compared. ADD_FAILURE does not leave the
    // function, so a call that wrongly succeeds is reported and an empty error is returned to the
    // caller's own check.
    vexo::PlatformError failure(const QString& method, const Value& arguments) {
        try {
            call(method, arguments);
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << method.toStdString() << " did not fail";
        return {};
    }

    Value begin(const QByteArray& bookmark) {
        return call(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}});
    }
    // The answer is ignored, but an error would still throw out of call(), so a path without an
    // open entry has to be accepted quietly.
    void end(const QString& path) {
        call(QStringLiteral("endScopedAccess"), ValueMap{{"path", Value(path)}});
    }

    QTemporaryDir folder;
    // Must be declared before channel, whose initialiser calls messengers.app(). Members are built
    // in declaration order and destroyed in reverse, so the channel also goes first.
    vexo::MessengerPair messengers;
    std::shared_ptr<FilePlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/file")};
};

TEST_F(FilePluginTest, BeginsAndEndsAreCountedPerPath) {
    install();
    const QString path = folder.filePath(QStringLiteral("a.pdf"));
    writeFile(path, "pdf");
    const auto bookmark = *FileBookmark::make(path);

    // The whole map is compared, so this also proves that a bookmark that is not stale brings no
    // "bookmark" entry back.
    EXPECT_EQ(begin(bookmark), Value(ValueMap{{"path", Value(path)}}));
    EXPECT_EQ(begin(bookmark), Value(ValueMap{{"path", Value(path)}}));
    // Traced through the test, the count goes 2 after two begins, stays 2 for the other spelling,
    // then 1, 0, and still 0 after the surplus end.
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 2);

    end(folder.path() + QStringLiteral("/./a.pdf")); // another spelling finds no entry
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 2);
    end(path);
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 1);
    end(path);
    end(path); // one more than began: nothing changes
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 0);
}

// Renaming the old file instead of deleting it keeps its inode in use, so the new file at the path
// is sure to have a different identity.
TEST_F(FilePluginTest, AStaleBookmarkIsAnsweredWithAFreshOne) {
    install();
    const QString path = folder.filePath(QStringLiteral("b.txt"));
    writeFile(path, "old");
    const auto bookmark = *FileBookmark::make(path);
    ASSERT_TRUE(QFile::rename(path, folder.filePath(QStringLiteral("kept"))));
    writeFile(path, "new");

    const auto answer = begin(bookmark);
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("path")), path);
    // The replacement bookmark has to describe the file now at the path. Resolving it and finding
    // it not stale shows that it is not just the old bytes sent back.
    const auto fresh = vexo::bytesArg(answer, QStringLiteral("bookmark"));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(std::get<FileBookmark::Resolved>(FileBookmark::resolve(*fresh)).stale);
}

TEST_F(FilePluginTest, FailuresAnswerTheirCodesAndOpenNothing) {
    // Captured by reference in the probe, so the test can withdraw access after the plug-in has
    // been installed.
    bool readable = true;
    install([&](const QString&) { return readable; });
    const QString path = folder.filePath(QStringLiteral("c.txt"));
    writeFile(path, "c");
    const auto bookmark = *FileBookmark::make(path);

    struct Case {
        const char* name;
        QString method;
        Value arguments;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"no arguments", "beginScopedAccess", Value(), "bad_args", "bookmark is required"},
        {"bookmark as text", "beginScopedAccess", ValueMap{{"bookmark", Value("abc")}}, "bad_args",
         "bookmark is required"},
        {"malformed", "beginScopedAccess", ValueMap{{"bookmark", Value(QByteArray("junk"))}},
         "stale_bookmark", "could not resolve bookmark: malformed"},
        {"end without a path", "endScopedAccess", Value(), "bad_args", "path is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares code, message and details together, so a null details value is part of what
        // callers can rely on.
        EXPECT_EQ(failure(c.method, c.arguments),
                  (vexo::PlatformError{c.code, c.message, Value()}));
    }

    // The file and its bookmark are still good here; only the probe's answer has changed, which
    // separates access_denied from the bookmark errors.
    readable = false;
    EXPECT_EQ(
        failure(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}}).code,
        QStringLiteral("access_denied"));
    // A refused begin must not leave a count behind, or the path would need an end that no caller
    // knows to send.
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 0);

    // The probe still refuses at this point, yet the code below is stale_bookmark: resolving comes
    // before access is judged, and its failure wins.
    ASSERT_TRUE(QFile::remove(path));
    const auto gone =
        failure(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}});
    EXPECT_EQ(gone.code, QStringLiteral("stale_bookmark"));
    const QString reason = gone.message.value_or(QString());
    EXPECT_TRUE(reason.startsWith(QStringLiteral("could not resolve bookmark: ")));
    // The wording after the prefix is left open, but there has to be some, so a bare prefix
    // without a reason fails.
    EXPECT_GT(reason.size(), QStringLiteral("could not resolve bookmark: ").size());
}

// Holds a reference to the fixture's list because the plug-in takes ownership of the launcher
// itself; the test can then read the launches without reaching into the plug-in. The list has to
// outlive the launcher.
class FilePluginRecordingLauncher final : public FileLauncher {
public:
    explicit FilePluginRecordingLauncher(QStringList& launched) : _launched(launched) {}
    bool launch(const QString& path) override {
        _launched << path;
        // Reports success without starting anything, so a test run opens no real application.
        return true;
    }

private:
    QStringList& _launched;
};

class FilePluginRecordingRevealer final : public FolderRevealer {
public:
    explicit FilePluginRecordingRevealer(QStringList& revealed) : _revealed(revealed) {}
    void reveal(const QString& path) override { _revealed << path; }

private:
    QStringList& _revealed;
};

// The user's side of the file chooser: what it was asked, and the answer set beforehand.
struct FileDialogScript {
    // An empty optional stands for a user who cancels. The value is kept after use, so it also
    // answers later dialogs until a test changes it.
    std::optional<QString> answer;
    QStringList asked;
    QStringList filters;
    QWidget* parent = nullptr;
};

// Answers from the script by calling done before returning, so a plug-in call that opens a dialog
// finishes without a user. The request is recorded first, which lets a test check what was asked
// whatever the answer was.
class ScriptedFileDialogs final : public FileDialogs {
public:
    explicit ScriptedFileDialogs(FileDialogScript& script) : _script(script) {}
    void pickOne(QWidget* parent, const QStringList& nameFilters, Done done) override {
        _script.asked << QStringLiteral("pick");
        _script.filters = nameFilters;
        _script.parent = parent;
        done(_script.answer);
    }
    void saveAs(QWidget* parent, const QString& suggestedName, Done done) override {
        _script.asked << QStringLiteral("save ") + suggestedName;
        _script.parent = parent;
        done(_script.answer);
    }

private:
    FileDialogScript& _script;
};

class FilePluginDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        FilePlugin::Desktop desktop;
        desktop.launcher = std::make_unique<FilePluginRecordingLauncher>(launched);
        desktop.dialogs = std::make_unique<ScriptedFileDialogs>(dialog);
        desktop.revealer = std::make_unique<FilePluginRecordingRevealer>(revealed);
        // Reads hasWindow at each request and not once at set-up, so a test can take the window
        // away and give it back while the plug-in stays the same.
        desktop.window = [this]() -> QWidget* { return hasWindow ? &window : nullptr; };
        plugin = std::make_shared<FilePlugin>(ScopedAccess::AccessProbe{}, std::move(desktop));
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        window.resize(400, 300);
    }

    Value call(const QString& method, const Value& arguments) {
        return runTask(channel.invoke(method, arguments));
    }

    vexo::PlatformError failure(const QString& method, const Value& arguments) {
        try {
            call(method, arguments);
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << method.toStdString() << " did not fail";
        return {};
    }

    // Creates the file in the temporary folder and returns its full path, the form in which the
    // plug-in receives it.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // The lists, the script and the window are declared before messengers and plugin, so they are
    // destroyed after them. The doubles and the window callback refer to these members and would
    // dangle under the opposite order.
    QTemporaryDir folder;
    QStringList launched;
    QStringList revealed;
    FileDialogScript dialog;
    QWidget window;
    bool hasWindow = true;
    vexo::MessengerPair messengers;
    std::shared_ptr<FilePlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/file")};
};

TEST_F(FilePluginDesktopTest, MethodsThatNeedAPathRefuseEveryOtherShape) {
    // Covers null, bare text, a list, an empty map, a number, bytes and a key in the wrong case.
    // Only text under the exact key "path" counts, with no conversion from bytes or numbers.
    const Value shapes[] = {
        Value(),
        Value("a.txt"),
        Value(vexo::ValueList{Value("a.txt")}),
        ValueMap{},
        ValueMap{{"path", Value(7)}},
        ValueMap{{"path", Value(QByteArray("a.txt"))}},
        ValueMap{{"Path", Value("a.txt")}},
    };
    // Four methods with seven shapes give 28 calls, all expected to end in the same error, so the
    // argument check is the same for each of them.
    for (const char* method : {"share", "open", "saveCopy", "showInFolder"}) {
        for (const Value& arguments : shapes) {
            SCOPED_TRACE(std::string(method) + " " + vexo::describe(arguments).toStdString());
            EXPECT_EQ(
                failure(QString::fromLatin1(method), arguments),
                (vexo::PlatformError{"bad_args", QStringLiteral("path is required"), Value()}));
        }
    }
    // Arguments have to be checked before any side effect: no dialog asked, nothing revealed and
    // no preview created.
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_FALSE(plugin->preview());
}

TEST_F(FilePluginDesktopTest, NamesOutsideTheTableAreNotImplemented) {
    // Names are compared with their case.
    for (const char* method :
         {"Share", "OPEN", "pick ", "savecopy", "videothumbnail", "VideoThumbnails", "reveal"}) {
        SCOPED_TRACE(method);
        // The map holds a usable path, so the only thing that can be wrong is the name. "pick "
        // differs just by its trailing space and shows that names are not trimmed.
        EXPECT_THROW(call(QString::fromLatin1(method), ValueMap{{"path", Value("/tmp/x")}}),
                     vexo::MissingPluginException);
    }
    // The video thumbnails are the thumbnailer's: they answer, if only with a failure.
    for (const char* method : {"videoThumbnail", "videoThumbnails"}) {
        SCOPED_TRACE(method);
        EXPECT_THROW(call(QString::fromLatin1(method), Value()), vexo::PlatformException);
    }
}

TEST_F(FilePluginDesktopTest, SaveCopyAnswersPerTheUsersChoiceAndNeverLosesAFile) {
    const QString source = file(QStringLiteral("合同.pdf"), "the contract");
    const QString existing = file(QStringLiteral("old.pdf"), "older bytes");
    const QString subfolder = folder.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(subfolder));
    // The marker text keeps an unreadable file apart from an empty one, since readAll would give
    // empty bytes for both.
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Sets the user's choice and then asks for a copy of the same source. An empty optional plays
    // the cancelled dialog.
    const auto save = [&](std::optional<QString> answer) {
        dialog.answer = std::move(answer);
        return call(QStringLiteral("saveCopy"), ValueMap{{"path", Value(source)}});
    };

    EXPECT_EQ(save(std::nullopt), Value("cancelled"));
    // The suggested name is the source's file name without its folder, and non-ASCII characters
    // survive unchanged.
    EXPECT_EQ(dialog.asked, QStringList{QStringLiteral("save 合同.pdf")});
    EXPECT_EQ(dialog.parent, &window);

    const QString fresh = folder.filePath(QStringLiteral("copy.pdf"));
    EXPECT_EQ(save(fresh), Value("saved"));
    EXPECT_EQ(read(fresh), "the contract");

    // The dialog already asked before answering an existing file.
    EXPECT_EQ(save(existing), Value("saved"));
    EXPECT_EQ(read(existing), "the contract");

    // The source itself, directly or through another spelling: nothing is touched.
    EXPECT_EQ(save(source), Value("saved"));
    // "sub" was created above, so this path leads through a real folder back to the source.
    // Comparing the strings would miss that both are one file, and opening the target for writing
    // would then empty the source.
    EXPECT_EQ(save(folder.path() + QStringLiteral("/sub/../合同.pdf")), Value("saved"));
    EXPECT_EQ(read(source), "the contract");

    // A folder cannot be replaced by a file; it stays as it was.
    const auto refused = [&] {
        dialog.answer = subfolder;
        return failure(QStringLiteral("saveCopy"), ValueMap{{"path", Value(source)}});
    }();
    EXPECT_EQ(refused.code, QStringLiteral("save_failed"));
    EXPECT_FALSE(refused.message.value_or(QString()).isEmpty());
    EXPECT_TRUE(QFileInfo(subfolder).isDir());
    // The three are the source, old.pdf and copy.pdf. QDir::Hidden makes a leftover temporary file
    // with a leading dot count as well, and the folder "sub" is left out by QDir::Files.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no temporary file is left behind";

    // Earlier saves filled this list; without clearing it the check for "no dialog" below could
    // not hold.
    dialog.asked.clear();
    EXPECT_EQ(failure(QStringLiteral("saveCopy"),
                      ValueMap{{"path", Value(folder.filePath(QStringLiteral("gone.pdf")))}}),
              (vexo::PlatformError{"not_found", QStringLiteral("no file at path"), Value()}));
    EXPECT_TRUE(dialog.asked.isEmpty()) << "no dialog for a missing file";
}

TEST(FilePluginPickFilters, MimeTypesBecomeNameFilters) {
    struct Case {
        QStringList mimeTypes;
        QStringList mustMatch;
        QStringList mustNotMatch;
    };
    const Case unfiltered[] = {
        {{}, {}, {}},
        {{"*/*"}, {}, {}},
        {{"application/*"}, {}, {}},
        {{"foo/*"}, {}, {}},
        {{"image/png", "*/*"}, {}, {}},
        {{"image/*", "foo/*"}, {}, {}},
        {{"no/such-type"}, {}, {}},
    };
    for (const Case& c : unfiltered) {
        SCOPED_TRACE(c.mimeTypes.join(',').toStdString());
        EXPECT_EQ(FilePlugin::pickNameFilters(c.mimeTypes), QStringList());
    }
    const Case filtered[] = {
        {{"image/*", "application/pdf"}, {"a.png", "b.JPG", "c.pdf"}, {"d.txt", "e.mp4"}},
        {{"application/pdf"}, {"c.pdf"}, {"a.png"}},
        {{"video/*"}, {"e.mp4", "f.webm"}, {"a.png"}},
        {{"text/*", "no/such-type"}, {"d.txt"}, {"a.png"}},
    };
    for (const Case& c : filtered) {
        SCOPED_TRACE(c.mimeTypes.join(',').toStdString());
        const QStringList filters = FilePlugin::pickNameFilters(c.mimeTypes);
        // All types share one filter entry with globs separated by spaces, so the user sees every
        // accepted file at once and does not have to switch between filters.
        ASSERT_EQ(filters.size(), 1);
        QList<QRegularExpression> globs;
        for (const QString& glob : filters.first().split(' ')) {
            // The converted pattern is anchored at both ends, so "*.png" has to match the whole
            // name. Ignoring case is what lets "b.JPG" match "*.jpg".
            globs << QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob),
                                        QRegularExpression::CaseInsensitiveOption);
        }
        const auto matches = [&](const QString& name) {
            return std::any_of(globs.begin(), globs.end(), [&](const QRegularExpression& glob) {
                return glob.match(name).hasMatch();
            });
        };
        for (const QString& name : c.mustMatch) {
            EXPECT_TRUE(matches(name)) << name.toStdString();
        }
        for (const QString& name : c.mustNotMatch) {
            EXPECT_FALSE(matches(name)) << name.toStdString();
        }
    }
}

TEST_F(FilePluginDesktopTest, PickAnswersTheChosenFileOrNull) {
    // The upper-case extension checks that the type is still found as application/pdf and that the
    // name is returned as it is on disk.
    const QString pdf = file(QStringLiteral("Scan 3.PDF"), "%PDF-1.4\n");
    const QString bare = file(QStringLiteral("README"), "plain words");

    dialog.answer = pdf;
    const Value chosen = call(QStringLiteral("pick"),
                              ValueMap{{"mimeTypes", vexo::ValueList{Value("application/pdf")}}});
    EXPECT_EQ(vexo::stringArg(chosen, QStringLiteral("path")), pdf);
    EXPECT_EQ(vexo::stringArg(chosen, QStringLiteral("name")), QStringLiteral("Scan 3.PDF"));
    EXPECT_EQ(vexo::stringArg(chosen, QStringLiteral("mimeType")),
              QStringLiteral("application/pdf"));
    // "%PDF-1.4" is eight bytes and the newline makes nine.
    EXPECT_EQ(vexo::intArg(chosen, QStringLiteral("size")), 9);
    const auto bookmark = vexo::bytesArg(chosen, QStringLiteral("bookmark"));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(std::get<FileBookmark::Resolved>(FileBookmark::resolve(*bookmark)).path, pdf);
    EXPECT_EQ(dialog.filters.size(), 1);

    // No extension: the type is null, but present. A list that is not all text: no filter.
    dialog.answer = bare;
    const Value plain = call(QStringLiteral("pick"),
                             ValueMap{{"mimeTypes", vexo::ValueList{Value("image/*"), Value(3)}}});
    const auto* map = vexo::toMap(plain);
    ASSERT_TRUE(map);
    // Presence and null are checked apart, because a missing key and a key holding null are
    // different answers to the app.
    ASSERT_TRUE(map->find(QStringLiteral("mimeType")));
    EXPECT_TRUE(map->find(QStringLiteral("mimeType"))->isNull());
    EXPECT_TRUE(dialog.filters.isEmpty());

    dialog.answer.reset();
    // Cancelling answers null and not an error. Null arguments are accepted too, unlike in the
    // methods that need a path.
    EXPECT_TRUE(call(QStringLiteral("pick"), Value()).isNull());

    // A file gone by the time the answer is made: no size and no bookmark, still an answer.
    const Value gone = Value(FilePlugin::pickedEntry(folder.filePath(QStringLiteral("x.png"))));
    EXPECT_TRUE(vexo::toMap(gone)->find(QStringLiteral("size"))->isNull());
    EXPECT_FALSE(vexo::toMap(gone)->contains(QStringLiteral("bookmark")));
}

// given.txt is never created, so the path is passed on without checking that it exists. A bookmark
// is an improvement only: bytes that do not resolve or a value of the wrong kind fall back to the
// path instead of failing the call.
TEST_F(FilePluginDesktopTest, ShowInFolderRevealsTheBookmarkedFileElseThePath) {
    const QString real = file(QStringLiteral("moved.txt"), "m");
    const QString other = folder.filePath(QStringLiteral("given.txt"));
    const auto bookmark = *FileBookmark::make(real);
    const Value cases[] = {
        ValueMap{{"path", Value(other)}, {"bookmark", Value(bookmark)}},
        ValueMap{{"path", Value(other)}, {"bookmark", Value(QByteArray("junk"))}},
        ValueMap{{"path", Value(other)}, {"bookmark", Value("not bytes")}},
        ValueMap{{"path", Value(other)}},
    };
    for (const Value& arguments : cases) {
        EXPECT_EQ(call(QStringLiteral("showInFolder"), arguments), Value(true));
    }
    // The first case reveals the bookmark's file although another path was given; the other three
    // reveal the path, in call order.
    EXPECT_EQ(revealed, (QStringList{real, other, other, other}));
    EXPECT_TRUE(launched.isEmpty());
}

TEST(FilePluginShareAnchor, TakesTheSourceRectOrTheCentre) {
    // The centre is half of each side, (200, 300), and the fallback anchor there is one pixel wide
    // and high. A rectangle with any part missing or not a number is dropped whole, so its x and y
    // are not mixed with the centre.
    const QSize window(400, 600);
    struct Case {
        const char* name;
        Value arguments;
        QRect anchor;
    };
    const Case cases[] = {
        {"rect",
         ValueMap{
             {"sourceRect",
              ValueMap{{"x", Value(10)}, {"y", Value(20)}, {"w", Value(30)}, {"h", Value(40)}}}},
         QRect(10, 20, 30, 40)},
        {"fractions",
         ValueMap{{"sourceRect", ValueMap{{"x", Value(10.4)},
                                          {"y", Value(20.0)},
                                          {"w", Value(30)},
                                          {"h", Value(40)}}}},
         QRect(10, 20, 30, 40)},
        {"no rect", ValueMap{{"path", Value("/a")}}, QRect(200, 300, 1, 1)},
        {"no h",
         ValueMap{{"sourceRect", ValueMap{{"x", Value(10)}, {"y", Value(20)}, {"w", Value(30)}}}},
         QRect(200, 300, 1, 1)},
        {"h as text",
         ValueMap{
             {"sourceRect",
              ValueMap{{"x", Value(10)}, {"y", Value(20)}, {"w", Value(30)}, {"h", Value("40")}}}},
         QRect(200, 300, 1, 1)},
        {"rect not a map", ValueMap{{"sourceRect", Value(5)}}, QRect(200, 300, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilePlugin::shareAnchor(c.arguments, window), c.anchor);
    }
}

TEST_F(FilePluginDesktopTest, ShareShowsAMenuUnderTheAnchorThatNeverStartsAProgram) {
    // The menu needs a window to belong to, so without one the call fails with no_view.
    hasWindow = false;
    EXPECT_EQ(failure(QStringLiteral("share"), ValueMap{{"path", Value("/nowhere")}}).code,
              QStringLiteral("no_view"));
    hasWindow = true;
    window.show();

    // The call answers true while the menu is still open, so the menu can be looked up afterwards
    // as a child of the window by its object name. An EXPECT is used because the lambda returns a
    // value, which ASSERT does not allow.
    const auto menuFor = [&](const QString& path) -> QMenu* {
        EXPECT_EQ(
            call(QStringLiteral("share"), ValueMap{{"path", Value(path)},
                                                   {"sourceRect", ValueMap{{"x", Value(10)},
                                                                           {"y", Value(20)},
                                                                           {"w", Value(30)},
                                                                           {"h", Value(40)}}}}),
            Value(true));
        auto* menu = window.findChild<QMenu*>(QStringLiteral("fileShareMenu"));
        EXPECT_TRUE(menu);
        return menu;
    };
    const auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) {
            list << action->text();
        }
        return list;
    };

    const QString pdf = file(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    QMenu* menu = menuFor(pdf);
    ASSERT_TRUE(menu);
    // The menu opens at the lower left corner of the source rectangle: x is 10 and y is 20 + 40 =
    // 60, turned into screen coordinates.
    EXPECT_EQ(menu->pos(), window.mapToGlobal(QPoint(10, 60)));
    EXPECT_EQ(texts(menu),
              (QStringList{"Copy", "Show in Folder", "Open with default application"}));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(pdf)});
    menu->actions().at(2)->trigger();
    EXPECT_EQ(launched, QStringList{pdf});
    // Deleted at once so that the next search by name cannot find this menu instead of the new
    // one.
    delete menu;

    // A script: no way to start it from the menu, only to show it.
    const QString script = file(QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n");
    // The file type decides the entries: the third one is left out, so indexes 0 and 1 still mean
    // Copy and Show in Folder.
    menu = menuFor(script);
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), (QStringList{"Copy", "Show in Folder"}));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(revealed, QStringList{script});
    delete menu;

    // The answer does not depend on the file being there.
    menu = menuFor(folder.filePath(QStringLiteral("nothing.here")));
    delete menu;
    // The list still holds only the PDF opened on purpose, so neither the script nor the missing
    // file was launched while its menu was shown.
    EXPECT_EQ(launched, QStringList{pdf});
}

// The real chooser of this desktop session (Qt's own under offscreen): what the user picks in
// it is what the plug-in hears, and an existing file is answered only after the user agreed to
// replace it.
TEST(QtFileDialogs, AnswerWhatTheUserChoseAndAskBeforeReplacing) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("kept.txt"));
    writeFile(existing, "keep me");
    const auto dialogs = makeQtFileDialogs();
    // The chooser has to be open and modal once pickOne or saveAs has returned, with the answer
    // coming later through the callback.
    const auto openDialog = [] {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    };

    // The outer optional tells whether the callback ran at all, the inner one whether a file was
    // chosen. A single optional could not tell "not answered yet" from "cancelled".
    std::optional<std::optional<QString>> picked;
    dialogs->pickOne(nullptr, {QStringLiteral("*.txt")},
                     [&](std::optional<QString> path) { picked = path; });
    QFileDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // The directory is set first because the bare name selected next is looked up in it.
    dialog->setDirectory(folder.path());
    dialog->selectFile(QStringLiteral("kept.txt"));
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    // The direct connection runs it before this line returns, so picked can be checked at once.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, existing);

    std::optional<std::optional<QString>> saved;
    dialogs->saveAs(nullptr, QStringLiteral("kept.txt"),
                    [&](std::optional<QString> path) { saved = path; });
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    dialog->selectFile(QStringLiteral("kept.txt"));
    // The question about replacing runs its own loop; the user says no.
    QStringList questions;
    // Has to be queued before accept, which does not return until the question is answered. The
    // timer fires inside the question's own event loop and presses No there; started afterwards,
    // it would come too late and the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << question->text();
            question->button(QMessageBox::No)->click();
        }
    });
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(saved) << "no answer while the user has not agreed";
    // Saying No returns the user to the same chooser, which is still open for another name.
    ASSERT_EQ(openDialog(), dialog);
    // Closing the chooser now produces the one answer: saved is set, but its inner value is empty.
    dialog->reject();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(*saved);
    // Objects waiting in deleteLater are normally freed by an event loop, and none runs after this
    // point, so their deletion is carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The file manager's reveal service, as a test double on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startup) {
        // Joins the URIs with commas and puts the startup id after a bar, so one string checks
        // both arguments. An empty id leaves a trailing bar.
        shown << uris.join(',') + QLatin1Char('|') + startup;
    }
};

// Runs a dbus-daemon of its own, so the test can claim the file manager's name without touching
// the session's bus. The address stays empty when the daemon is not found or prints nothing, and
// the test uses that as its sign to skip.
class FileManagerBus {
public:
    FileManagerBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        // --nofork keeps the daemon as this direct child, so the destructor can kill it. Its
        // address is printed to standard output, from where it is read below.
        _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (_daemon.waitForStarted() && _daemon.waitForReadyRead()) {
            address = QString::fromUtf8(_daemon.readLine()).trimmed();
        }
    }
    ~FileManagerBus() {
        // Qt keeps named connections in a global table, so they are dropped here before the daemon
        // stops. The names must match those the test connects with.
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-plugin"));
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.kill();
            _daemon.waitForFinished();
        }
    }

    QString address;

private:
    QProcess _daemon;
};

// Runs events until `done` holds; a bounded number of waits turns a hang into a failure.
template <typename Condition> bool runFileManagerEventsUntil(Condition done) {
    for (int round = 0; round < 1000 && !done(); ++round) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

TEST(FileManagerRevealer, AsksTheFileManagerAndOpensTheFolderWhenNoneAnswers) {
    FileManagerBus bus;
    if (bus.address.isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QStringList opened;
    // Takes the private bus and a fallback that records the folder, so no real file manager or
    // folder window is involved.
    FileManagerRevealer revealer(
        QDBusConnection::connectToBus(bus.address, QStringLiteral("file-plugin")),
        [&](const QString& folder) { opened << folder; });
    const QString path = QStringLiteral("/home/someone/下载/a b.txt");

    // Nobody serves the file manager yet: its folder is opened instead.
    revealer.reveal(path);
    // reveal returns before the bus has replied, so events must run until the failed request leads
    // to the fallback.
    ASSERT_TRUE(runFileManagerEventsUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/someone/下载")});

    FakeFileManager manager;
    auto service = QDBusConnection::connectToBus(bus.address, QStringLiteral("file-manager"));
    // The object is registered before the service name is claimed, so a request that reaches the
    // name finds the object already there.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    revealer.reveal(path);
    ASSERT_TRUE(runFileManagerEventsUntil([&] { return !manager.shown.isEmpty(); }));
    // The path arrives as a file URI with its UTF-8 bytes percent-encoded: the two Chinese
    // characters become six escapes and the space becomes %20. The closing bar shows that the
    // startup id was empty.
    EXPECT_EQ(manager.shown,
              QStringList{QStringLiteral("file:///home/someone/%E4%B8%8B%E8%BD%BD/a%20b.txt|")});
    // Still the one entry from the first reveal: when the file manager answers, the folder is not
    // opened as well.
    EXPECT_EQ(opened.size(), 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane

#include "file_plugin_test.moc"
