#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace vexo {

// One licence the program shows: the packages it covers and its text, line breaks kept.
struct LicenseEntry {
    QStringList packages;
    QString text;
};

// The licences of what the program bundles. Sources are registered at start and read only
// when the list is asked for, so that no licence text is loaded before anyone looks.
class LicenseRegistry {
public:
    using Source = std::function<std::vector<LicenseEntry>()>;

    // A source registered again under the same name replaces the earlier one.
    void addSource(const QString& name, Source source);
    int sourceCount() const { return static_cast<int>(_sources.size()); }
    std::vector<LicenseEntry> licenses() const;

private:
    std::vector<std::pair<QString, Source>> _sources;
};

LicenseRegistry& licenseRegistry();

} // namespace vexo
