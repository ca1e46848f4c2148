#pragma once

#include <QSet>
#include <QString>

#include <vector>

namespace tovik {

// The drawings one media picker's compose entries stored. The entries outlive each compose page
// (so a page that reopens on them finds its drawings again); the drawings go with the last holder
// of this ledger (the picker, its entries, and the sends of its picks), except those a send took:
// the export that reads such a drawing deletes it once it has its output.
class PickerDrawings {
public:
    PickerDrawings() = default;
    PickerDrawings(const PickerDrawings&) = delete;
    PickerDrawings& operator=(const PickerDrawings&) = delete;
    ~PickerDrawings();

    void stored(const QString& drawing);
    // `drawing` goes out with a send, which deletes it when done.
    void takenBySend(const QString& drawing);

private:
    std::vector<QString> _stored;
    QSet<QString> _taken;
};

} // namespace tovik
