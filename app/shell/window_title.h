#pragma once

#include <QString>

#include <optional>

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

// Keeps the native window's title equal to the application's display name: the first title and
// every different one after it go to the host as "setTitle" on "tovik/window". Nothing waits
// for the host's answer, and its errors are ignored.
class WindowTitle {
public:
    // Sends through `messenger`, or through the default messenger when none is given.
    explicit WindowTitle(vexo::BinaryMessenger* messenger = nullptr);

    void setTitle(const QString& title);
    const std::optional<QString>& title() const { return _title; }

private:
    vexo::BinaryMessenger* _messenger;
    std::optional<QString> _title;
};

} // namespace tovik
