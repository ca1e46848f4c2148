#pragma once

#include "app/widgets/image_providers.h"

#include <functional>
#include <memory>

namespace tovik {

class AccountSession;

// The kit's pictures fetched through the file service of the account signed in at the moment
// of the request. Without one, a fetch fails and the component shows its fallback.
class AccountImageFiles final : public ImageFiles {
public:
    using CurrentAccount = std::function<std::shared_ptr<AccountSession>()>;

    explicit AccountImageFiles(CurrentAccount current);

    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t priority,
                                    ImageFileKind kind) override;
    void invalidateLocation(const QString& fileId) override;

private:
    CurrentAccount _current;
};

// The process-wide picture set-up of the bootstrap: the cache capped at 300 MiB of decoded
// pictures, fetching through the current account of the running application.
void installImagePipeline();

} // namespace tovik
