#pragma once

#include <QString>

#include <exception>
#include <new>

namespace orvane {

// Runs `work`, the body of a thread that reads media from others. An exception that would leave
// it and end the program (std::bad_alloc when a file's numbers ask for more memory than there
// is, or anything else) is handed to `failed` instead, as the reason the item fails.
template <typename Work, typename Failed> void runGuarded(Work&& work, Failed&& failed) noexcept {
    QString why;
    try {
        work();
        return;
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("out of memory");
    } catch (const std::exception& error) {
        why = QString::fromUtf8(error.what());
    } catch (...) {
        why = QStringLiteral("unexpected failure");
    }
    failed(why);
}

} // namespace orvane
