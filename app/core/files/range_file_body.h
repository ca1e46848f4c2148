#pragma once

#include "app/core/http/http_client.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>

namespace tovik::files {

// One part's bytes, read from a file as the PUT sends them. `onChunk` hears the length of every
// piece before it leaves and may throw to stop the exchange (a cancelled upload).
class RangeFileBody final : public HttpBodySource {
public:
    RangeFileBody(QString path, std::int64_t pos, std::int64_t size,
                  std::function<void(std::int64_t)> onChunk)
        : _file(path), _pos(pos), _size(size), _onChunk(std::move(onChunk)) {}

    qint64 size() const override { return _size; }
    QByteArray read(qint64 offset, qint64 maxBytes) override;

private:
    QFile _file;
    std::int64_t _pos;
    std::int64_t _size;
    std::function<void(std::int64_t)> _onChunk;
};

} // namespace tovik::files
