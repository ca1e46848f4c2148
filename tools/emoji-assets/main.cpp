// Builds the emoji panel's catalogue and keyword index from the system's Unicode data:
//
//   tovik-emoji-assets <emoji-test.txt> <cldr common folder> <note> <catalogue out> <keywords out>
//
// The keyword languages are the interface's, "en" and "zh", each from its annotations and derived
// annotations. Exits non-zero when a source cannot be read or an output cannot be written.

#include "tools/emoji-assets/emoji_sources.h"

#include <QFile>
#include <QSaveFile>

#include <iostream>

namespace {

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << path.toStdString() << "\n";
        return std::nullopt;
    }
    return file.readAll();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tovik::emojigen;
    if (argc != 6) {
        std::cerr << "usage: tovik-emoji-assets <emoji-test.txt> <cldr common folder> <note> "
                     "<catalogue out> <keywords out>\n";
        return 2;
    }
    const QString cldr = QString::fromLocal8Bit(argv[2]);
    const auto emojiTest = readWhole(QString::fromLocal8Bit(argv[1]));
    if (!emojiTest) {
        return 1;
    }
    const EmojiGroups groups = readEmojiTest(QString::fromUtf8(*emojiTest));
    for (const QStringList& group : groups) {
        if (group.isEmpty()) {
            // The catalogue has no way to write an empty group: the groups after it would move.
            std::cerr << "emoji-test.txt lacks one of the panel's groups\n";
            return 1;
        }
    }

    QHash<QString, Annotations> languages;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        Annotations& annotations = languages[language];
        for (const QString& folder :
             {QStringLiteral("annotations"), QStringLiteral("annotationsDerived")}) {
            const QString path = cldr + QLatin1Char('/') + folder + QLatin1Char('/') + language +
                                 QStringLiteral(".xml");
            const auto xml = readWhole(path);
            if (!xml) {
                return 1;
            }
            if (!readAnnotations(*xml, annotations)) {
                std::cerr << "malformed XML in " << path.toStdString() << "\n";
                return 1;
            }
        }
    }

    const QString note = QString::fromUtf8(argv[3]);
    if (!writeWhole(QString::fromLocal8Bit(argv[4]), catalogueText(groups, note).toUtf8()) ||
        !writeWhole(QString::fromLocal8Bit(argv[5]), keywordJson(groups, languages))) {
        return 1;
    }
    return 0;
}
