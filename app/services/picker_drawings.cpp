/*
 * Deletes the drawings no send took when the ledger is destroyed, and only those PrivateTempRoot
 * recognises as capture paths, so a file from elsewhere stays.
 */
#include "app/services/picker_drawings.h"

#include "app/core/platform/private_temp_root.h"

#include <QFile>

namespace tovik {

PickerDrawings::~PickerDrawings() {
    for (const QString& drawing : _stored) {
        if (!_taken.contains(drawing) && PrivateTempRoot::isCapturePath(drawing)) {
            QFile::remove(drawing);
        }
    }
}

void PickerDrawings::stored(const QString& drawing) {
    _stored.push_back(drawing);
}

void PickerDrawings::takenBySend(const QString& drawing) {
    _taken.insert(drawing);
}

} // namespace tovik
