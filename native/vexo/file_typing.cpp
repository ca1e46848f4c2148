/*
 * Decides from the shared MIME database and the file's permissions whether a file may be handed to
 * its default application. The path is looked up by content, by name and by both together, and
 * each resulting type is held against one list of runnable types. Nothing is cached, so each call
 * judges the file as it is at that moment.
 */
#include "native/vexo/file_typing.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace orvane {
namespace {

// Types whose opening starts code, with every type that derives from them (shell, Python, Perl
// and other scripts derive from application/x-executable in the shared MIME database).
bool fileTypingRuns(const QMimeType& type) {
    static const QStringList kFileTypingRunnableTypes{
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/javascript"),
        QStringLiteral("text/javascript"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-tcl"),
        QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-powershell"),
        QStringLiteral("application/x-bat"),
    };
    if (!type.isValid()) {
        return false;
    }
    for (const QString& runnable : kFileTypingRunnableTypes) {
        // inherits() is also true for the type itself, so listing a base type covers it and what
        // derives from it.
        if (type.inherits(runnable)) {
            return true;
        }
    }
    return false;
}

} // namespace

QMimeType FileTyping::typeOf(const QString& path) {
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault);
}

bool FileTyping::mayOpenWithDefaultApplication(const QString& path) {
    const QFileInfo info(path);
    // On a folder the executable bit means that it can be entered, so folders are exempt from that
    // test. A path that does not exist, a dangling link included, is refused.
    if (!info.exists() || (info.isExecutable() && !info.isDir())) {
        return false;
    }
    const QMimeDatabase database;
    // One runnable verdict is enough to refuse. A shell script named "photo.png" passes by its
    // name but is caught by its contents.
    return !fileTypingRuns(database.mimeTypeForFile(path, QMimeDatabase::MatchContent)) &&
           !fileTypingRuns(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension)) &&
           !fileTypingRuns(database.mimeTypeForFile(path, QMimeDatabase::MatchDefault));
}

} // namespace orvane
