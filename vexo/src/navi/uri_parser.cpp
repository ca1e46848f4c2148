#include "vexo/src/navi/uri_parser.h"

#include "vexo/src/core/error_report.h"

#include <QLoggingCategory>

namespace vexo::detail {

namespace {
Q_LOGGING_CATEGORY(uriLog, "vexo.navi.uri", QtWarningMsg)
}

void reportUriBuildFailure(const QUrl& url, const QString& pattern, std::exception_ptr error) {
    // The developer log only; the stack of a C++ exception is not known where it is caught.
    // User info and query may carry credentials or codes: they are left out.
    const QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    qCDebug(uriLog).noquote().nospace() << "UriParser.parse failed to build:\n"
                                        << "  url: " << shown << "  \n"
                                        << "  pattern: " << pattern << "\n"
                                        << "  error: " << errorText(error) << "\n"
                                        << "  stack: \n";
}

} // namespace vexo::detail
