#pragma once

#include "vexo/src/navi/path_matcher.h"

#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vexo {

namespace detail {
template <typename T> bool isNothing(const T& value) {
    if constexpr (requires { value == nullptr; }) {
        return value == nullptr;
    } else {
        return false;
    }
}

// Writes a failed builder to the developer log (the "vexo.navi.uri" logging category).
void reportUriBuildFailure(const QUrl& url, const QString& pattern, std::exception_ptr error);
} // namespace detail

// A route entry: path matchers and a builder that turns a match into a T, or into nothing to
// let the next entry try.
template <typename T> class UriMap {
public:
    using Builder = std::function<std::optional<T>(const UriMatch& match)>;

    UriMap(QString pattern, Builder builder) : _builder(std::move(builder)) {
        _matchers.emplace_back(std::move(pattern));
    }

    const std::vector<PathMatcher>& matchers() const { return _matchers; }
    const Builder& builder() const { return _builder; }

private:
    std::vector<PathMatcher> _matchers;
    Builder _builder;
};

// An ordered route table. `parse` tries the entries in order against the URL's path (scheme,
// host, query and fragment play no part) and returns what the first successful builder made.
// A builder that throws is written to the developer log and skipped.
template <typename T> class UriParser {
public:
    explicit UriParser(std::vector<UriMap<T>> entries) : _entries(std::move(entries)) {}

    std::optional<T> parse(const QUrl& url) const {
        const QString path = url.path(QUrl::FullyEncoded);
        for (const auto& entry : _entries) {
            for (const auto& matcher : entry.matchers()) {
                auto match = matcher.match(path);
                if (!match) {
                    continue;
                }
                try {
                    auto built = entry.builder()(*match);
                    if (built && !detail::isNothing(*built)) {
                        return built;
                    }
                } catch (...) {
                    detail::reportUriBuildFailure(url, matcher.pattern(), std::current_exception());
                }
            }
        }
        return std::nullopt;
    }

    const std::vector<UriMap<T>>& entries() const { return _entries; }

private:
    std::vector<UriMap<T>> _entries;
};

} // namespace vexo
