// Every failure a transfer meets reads as a code and a detail.

#include "app/core/files/file_errors.h"
#include "app/core/http/http_client.h"
#include "app/net/rpc_exceptions.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// `outcomeOf` takes the stored exception and returns the code that callers branch on, plus a
// detail such as a path, a file id or a message. A null pointer is the success case and equals a
// default outcome.
TEST(FileErrors, EveryFailureReadsAsACodeAndADetail) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        FileOutcome expected;
        // What `what()` must return; left empty where the text is not checked.
        std::string text;
    };
    // Failures of different types may share a code: both the file host and the unreachable service
    // read as network. A type with no code of its own falls back to other and keeps its message as
    // the detail.
    const Case cases[] = {
        {"success", nullptr, {}, {}},
        {"typed",
         std::make_exception_ptr(FileFailure(FileError::unreadable, QStringLiteral("/a"))),
         {FileError::unreadable, QStringLiteral("/a")},
         "unreadable"}, // the path stays out of the text, which logs print
        {"about a file",
         std::make_exception_ptr(FileUrlExpiredException(QStringLiteral("f1"))),
         {FileError::urlExpired, QStringLiteral("f1")},
         "FileUrlExpiredException(f1)"},
        {"cancelled upload",
         std::make_exception_ptr(UploadCancelled()),
         {FileError::cancelled, {}},
         "upload cancelled"},
        {"preempted",
         std::make_exception_ptr(FileDownloadPreempted()),
         {FileError::preempted, {}},
         "FileDownloadPreempted"},
        {"file host",
         std::make_exception_ptr(HttpFailure("no byte moved")),
         {FileError::network, QStringLiteral("no byte moved")},
         "no byte moved"},
        {"unreachable service",
         std::make_exception_ptr(RpcUnavailableException(0, QStringLiteral("link down"))),
         {FileError::network, QStringLiteral("link down")},
         {}},
        {"anything else",
         std::make_exception_ptr(std::runtime_error("odd")),
         {FileError::other, QStringLiteral("odd")},
         "odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(c.error), c.expected);
        // The success row has to be skipped here, because rethrowing a null exception pointer is
        // undefined.
        if (!c.text.empty()) {
            try {
                // An exception pointer gives no direct access to its object, so rethrowing is the
                // way to read the text.
                std::rethrow_exception(c.error);
            } catch (const std::exception& error) {
                EXPECT_EQ(error.what(), c.text);
            }
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
