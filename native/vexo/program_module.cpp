/*
 * Loads a shared library from one fixed folder and looks up a symbol in it, handing failures back
 * as a null pointer and a text.
 */
#include "native/vexo/program_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace orvane {

void* programModuleEntry(const char* fileName, const char* entry, QString* error) {
    const QString folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    // RTLD_NOW makes a library with unresolved functions fail here, with a reason, rather than at
    // a later call into it.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) {
            *error = QString::fromLocal8Bit(::dlerror());
        }
        return nullptr;
    }
    void* found = ::dlsym(module, entry);
    if (!found && error) {
        *error = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(entry));
    }
    return found;
}

} // namespace orvane
