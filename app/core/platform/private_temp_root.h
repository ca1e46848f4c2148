#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <stdexcept>

namespace tovik {

// Something other than a private folder of ours stands where one is needed.
class TempRootError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one per-user folder that holds every temporary file of the program: composed media,
// pasted images, dropped files and zipped folders, shared files and the encrypted staging
// copies of uploads. Nothing temporary goes to the shared /tmp, where any local user could
// guess a name and plant a file or a link there first.
//
// The root and every folder inside it are created 0700 and checked before use: a symbolic
// link, a file, or a folder owned by another user in their place is refused, never followed.
class PrivateTempRoot {
public:
    // The folders inside the root.
    static const QString kCompose;
    // The camera plug-in's stills and recordings (Orvane writes them there).
    static const QString kCamera;
    static const QString kPaste;
    static const QString kDrops;
    static const QString kShare;
    static const QString kStaging;

    // Opens the root at `path`, creating it when missing. A folder of ours with wider
    // permissions is narrowed to 0700; anything else throws TempRootError.
    static PrivateTempRoot openAt(const QString& path);
    // The root of this user: "tmp" in the application cache root.
    static PrivateTempRoot open();

    const QString& path() const { return _path; }

    // The folder `relative` ("staging/42") inside the root; every component is created or
    // checked like the root. std::invalid_argument for a name that could leave the root.
    QString folder(const QString& relative) const;

    // Whether `path` lies in the compose or the camera folder of this user's root: captures,
    // normalised photos and drawings, which only the program itself reads.
    static bool isCapturePath(const QString& path);

    // A new file at `path`, opened for writing with mode 0600; fails (null and `error` filled)
    // when anything, a file or a link, already has that name.
    static std::unique_ptr<QFile> createExclusive(const QString& path, QString* error = nullptr);

private:
    explicit PrivateTempRoot(QString path) : _path(std::move(path)) {}

    QString _path;
};

} // namespace tovik
