#pragma once

#include <QString>

namespace orvane {

// The few words the host shows itself around files (the preview window and the share menu), in
// the language of the desktop: Chinese when its locale is Chinese, English otherwise.
struct FileTexts {
    QString openWithDefaultApplication;
    QString showInFolder;
    QString copy;
    QString couldNotOpenFile;
    QString close;
    // "%1" is the size, already formatted.
    QString sizeLine;
    QString unknownSize;
};

const FileTexts& englishFileTexts();
const FileTexts& chineseFileTexts();
// The texts for the current default QLocale.
const FileTexts& fileTexts();

} // namespace orvane
