/*
 * Gives file failures a code and a detail, and reads both back out of a caught exception. The
 * constructors compose the what() text from the two, leaving out details that are paths. At the
 * other end, outcomeOf unpacks a stored exception into a FileOutcome, folding HTTP, RPC and
 * foreign exceptions into the same set of codes. Nothing here keeps state between calls.
 */
#include "app/core/files/file_errors.h"

#include "app/core/http/http_client.h"
#include "app/net/rpc_exceptions.h"

namespace tovik {

QString toString(FileError code) {
    switch (code) {
    case FileError::none:
        return QStringLiteral("none");
    case FileError::cancelled:
        return QStringLiteral("cancelled");
    case FileError::preempted:
        return QStringLiteral("preempted");
    case FileError::serviceGone:
        return QStringLiteral("serviceGone");
    case FileError::urlExpired:
        return QStringLiteral("urlExpired");
    case FileError::noLongerAvailable:
        return QStringLiteral("noLongerAvailable");
    case FileError::noDownloadUrl:
        return QStringLiteral("noDownloadUrl");
    case FileError::unresolvedHost:
        return QStringLiteral("unresolvedHost");
    case FileError::badStatus:
        return QStringLiteral("badStatus");
    case FileError::checksumMismatch:
        return QStringLiteral("checksumMismatch");
    case FileError::tooLarge:
        return QStringLiteral("tooLarge");
    case FileError::noLocation:
        return QStringLiteral("noLocation");
    case FileError::partsRefused:
        return QStringLiteral("partsRefused");
    case FileError::noPartInstructions:
        return QStringLiteral("noPartInstructions");
    case FileError::uploadRowMissing:
        return QStringLiteral("uploadRowMissing");
    case FileError::noReadableCopy:
        return QStringLiteral("noReadableCopy");
    case FileError::shortStaging:
        return QStringLiteral("shortStaging");
    case FileError::unknownFileType:
        return QStringLiteral("unknownFileType");
    case FileError::badUploadId:
        return QStringLiteral("badUploadId");
    case FileError::unreadable:
        return QStringLiteral("unreadable");
    case FileError::unwritable:
        return QStringLiteral("unwritable");
    case FileError::cannotMove:
        return QStringLiteral("cannotMove");
    case FileError::network:
        return QStringLiteral("network");
    case FileError::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the named codes; with no default case above, a compiler can
    // warn when a new code lacks its name.
    return QStringLiteral("other");
}

// Rethrows the stored error so that the catch clauses can sort it by type. Their order matters:
// FileFailure derives from std::exception, so with that clause first, urlExpired would come out as
// other.
FileOutcome outcomeOf(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const FileFailure& failure) {
        return {failure.code(), failure.detail()};
    } catch (const HttpFailure& failure) {
        return {FileError::network, QString::fromStdString(failure.what())};
    } catch (const RpcUnavailableException& unavailable) {
        return {FileError::network, unavailable.causeText()};
    } catch (const std::exception& other) {
        return {FileError::other, QString::fromStdString(other.what())};
    } catch (...) {
        return {FileError::other, {}};
    }
}

namespace {

// The text of a failure reaches the log; where the detail is a path (perhaps of a file the user
// sends), the text names the failure alone and the path stays in the detail.
std::string failureText(FileError code, const QString& detail) {
    // A new code whose detail is a path must join this list, because the default branch prints the
    // detail: badStatus with 500 gives "badStatus(500)", unwritable with a path just "unwritable".
    switch (code) {
    case FileError::shortStaging:
    case FileError::unreadable:
    case FileError::unwritable:
    case FileError::cannotMove:
        return toString(code).toStdString();
    default:
        return QStringLiteral("%1(%2)").arg(toString(code), detail).toStdString();
    }
}

} // namespace

// The detail is copied rather than moved, because failureText reads it in the same call and the
// order of arguments is unspecified.
FileFailure::FileFailure(FileError code, QString detail)
    : FileFailure(code, detail, failureText(code, detail)) {}

// Takes the text as given, without the path filter above, so a subclass has to keep paths out of
// it.
FileFailure::FileFailure(FileError code, QString detail, const std::string& text)
    : std::runtime_error(text), _code(code), _detail(std::move(detail)) {}

FileIdError::FileIdError(FileError code, const char* kind, QString fileId)
    : FileFailure(code, fileId, std::string(kind) + "(" + fileId.toStdString() + ")") {}

} // namespace tovik
