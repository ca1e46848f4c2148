#pragma once

#include <QString>

namespace orvane {

// The share's own folder inside the drops folder ("share-<UUID>"): whatever the share packs goes
// there, and the folder goes when the share ends. While the share runs it holds a lock on the
// folder, which the system lets go of when the process ends however it ends; a share that starts
// removes every share folder whose lock nobody holds, so a share that was killed leaves nothing
// for long. The program's own entries in the drops folder are never touched.
class ShareDrops {
public:
    // Sweeps `dropsFolder`, then makes and locks a folder of its own in it. Without a drops
    // folder (no cache location) or when it cannot be made, path() is empty.
    explicit ShareDrops(const QString& dropsFolder);
    ~ShareDrops();

    ShareDrops(const ShareDrops&) = delete;
    ShareDrops& operator=(const ShareDrops&) = delete;

    // The share's folder; empty when there is none.
    const QString& path() const { return _path; }

    // Deletes the folder with everything in it; what is packed into it later makes it anew and
    // goes at the next removal. The lock stays while this share runs.
    void remove() const;

    // Removes the share folders in `dropsFolder` that no running share holds.
    static void sweep(const QString& dropsFolder);

private:
    QString _path;
    int _lock = -1;
};

} // namespace orvane
