/*
 * Holds the two sets of words and picks one by the default locale on each call, so a later change
 * of that locale is followed.
 */
#include "native/vexo/file_texts.h"

#include <QLocale>

namespace orvane {

const FileTexts& englishFileTexts() {
    // Filled by position: the order must match the fields of FileTexts. Built on first use and
    // kept, so returned references stay valid.
    static const FileTexts texts{
        QStringLiteral("Open with default application"),
        QStringLiteral("Show in Folder"),
        QStringLiteral("Copy"),
        QStringLiteral("Couldn't open file"),
        QStringLiteral("Close"),
        QStringLiteral("Size: %1"),
        QStringLiteral("Size unknown"),
    };
    return texts;
}

const FileTexts& chineseFileTexts() {
    static const FileTexts texts{
        QStringLiteral("用默认应用打开"), QStringLiteral("在文件夹中显示"),
        QStringLiteral("复制"),           QStringLiteral("无法打开文件"),
        QStringLiteral("关闭"),           QStringLiteral("大小：%1"),
        QStringLiteral("大小未知"),
    };
    return texts;
}

const FileTexts& fileTexts() {
    return QLocale().language() == QLocale::Chinese ? chineseFileTexts() : englishFileTexts();
}

} // namespace orvane
