#include "native/app/share_drops.h"

#include "native/vexo/data_root.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

const QString kShareFolderPrefix = QStringLiteral("share-");

// A descriptor on the folder at `path` itself (never on what a link there names); -1 when it is
// not a folder.
int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

ShareDrops::ShareDrops(const QString& dropsFolder) {
    if (dropsFolder.isEmpty()) {
        return;
    }
    sweep(dropsFolder);
    if (ensurePrivateFolder(dropsFolder)) {
        return;
    }
    const QString own =
        QDir(dropsFolder)
            .filePath(kShareFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0) {
        return;
    }
    _lock = openFolder(own);
    if (_lock < 0 || ::flock(_lock, LOCK_EX | LOCK_NB) != 0) {
        QDir(own).removeRecursively();
        return;
    }
    _path = own;
}

ShareDrops::~ShareDrops() {
    remove();
    if (_lock >= 0) {
        ::close(_lock);
    }
}

void ShareDrops::remove() const {
    if (!_path.isEmpty()) {
        // Links inside are removed, never followed.
        QDir(_path).removeRecursively();
    }
}

void ShareDrops::sweep(const QString& dropsFolder) {
    const QDir drops(dropsFolder);
    const QStringList names =
        drops.entryList({kShareFolderPrefix + u'*'},
                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = drops.filePath(name);
        const int folder = openFolder(path);
        if (folder < 0) {
            continue;
        }
        // Taken: its share has ended. Held: a share still runs and packs into it.
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
            QDir(path).removeRecursively();
        }
        ::close(folder);
    }
}

} // namespace orvane
