#include "native/app/app_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace orvane {

std::variant<LoadedApp, LoadFailure> loadApp(const QString& libraryPath, const char* entrySymbol) {
    // RTLD_NOW surfaces missing symbols here instead of at the first call. The handle is never
    // closed: App's code runs until the process ends.
    void* handle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return LoadFailure{QString::fromLocal8Bit(dlerror())};
    }
    dlerror();
    void* symbol = dlsym(handle, entrySymbol);
    if (!symbol) {
        const char* error = dlerror();
        return LoadFailure{QStringLiteral("%1: no entry point %2 (%3)")
                               .arg(libraryPath, QString::fromLatin1(entrySymbol),
                                    QString::fromLocal8Bit(error ? error : "not found"))};
    }
    return LoadedApp{reinterpret_cast<VexoAppEntry>(symbol)};
}

QString defaultAppLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
}

} // namespace orvane
