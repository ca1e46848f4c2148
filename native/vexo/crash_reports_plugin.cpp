/*
 * Hands over crash reports in two steps, so that none is lost between reading and storing.
 * drainPending reads the folder's JSON files in name order and leaves the readable ones in place;
 * a report is therefore answered again at each drain until ackCrash names its id and the file is
 * deleted. The id is the file name without its suffix, and the same shape check guards both steps.
 */
#include "native/vexo/crash_reports_plugin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace orvane {
namespace {

const QString kCrashChannel = QStringLiteral("vexo/crash");
const QString kSuffix = QStringLiteral(".json");

using Json = nlohmann::ordered_json;

// Converts nested lists and maps by recursion; the ordered JSON type keeps the keys as the file
// has them. JSON null becomes an empty value.
vexo::Value toValue(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean:
        return vexo::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return vexo::Value(json.get<std::int64_t>());
    // The parser stores 5 as unsigned and -5 as signed, so both cases are needed to arrive at the
    // same 64-bit integer type.
    case Json::value_t::number_unsigned:
        return vexo::Value(static_cast<std::int64_t>(json.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return vexo::Value(json.get<double>());
    case Json::value_t::string:
        return vexo::Value(QString::fromStdString(json.get<std::string>()));
    case Json::value_t::array: {
        vexo::ValueList list;
        for (const auto& element : json) {
            list.push_back(toValue(element));
        }
        return vexo::Value(std::move(list));
    }
    case Json::value_t::object: {
        vexo::ValueMap map;
        for (const auto& [key, value] : json.items()) {
            map.insert(QString::fromStdString(key), toValue(value));
        }
        return vexo::Value(std::move(map));
    }
    default:
        return {};
    }
}

// A report's map, or nothing when the file is not one.
std::optional<vexo::ValueMap> readReport(const QString& path) {
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded. A file of exactly
    // 262144 bytes still passes.
    if (file.size() > CrashReportsPlugin::kMaxReportBytes || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // With exceptions off, broken text yields a discarded value, which the object check below
    // turns away along with arrays and plain values.
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                  /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    // The check above ensures that the converted value holds a map, which the dereference relies
    // on.
    vexo::ValueMap report = *toValue(json).get<vexo::ValueMap>();
    return report;
}

// Ids are file names this plug-in handed out: nothing that could leave the folder.
bool isReportId(const QString& id) {
    // A slash or a leading dot fails, so "../a" and ".a" are no ids, while "run-1.a" is one.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    return shape.match(id).hasMatch();
}

} // namespace

CrashReportsPlugin::CrashReportsPlugin(QString folder) : _folder(std::move(folder)) {}

void CrashReportsPlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kCrashChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void CrashReportsPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) const {
    if (call.method == QLatin1String("drainPending")) {
        result.success(drainPending());
    } else if (call.method == QLatin1String("ackCrash")) {
        const auto id = vexo::toString(call.arguments);
        if (!id) {
            result.error(QStringLiteral("bad_args"), QStringLiteral("id required"));
            return;
        }
        acknowledge(*id);
        result.success();
    } else {
        result.notImplemented();
    }
}

vexo::Value CrashReportsPlugin::drainPending() const {
    vexo::ValueList reports;
    const QFileInfoList files =
        QDir(_folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        // Only the last suffix is cut: "run.1.json" gives "run.1", and acknowledge adds ".json" to
        // reach the same file.
        const QString id = file.completeBaseName();
        // A link is refused before its target is read; the removal below then deletes the link and
        // not the target.
        std::optional<vexo::ValueMap> report =
            isReportId(id) && !file.isSymLink() ? readReport(file.filePath()) : std::nullopt;
        if (!report) {
            // It can never be read; keeping it would only skip it again at every start.
            QFile::remove(file.filePath());
            continue;
        }
        vexo::ValueMap withId{{QStringLiteral("id"), vexo::Value(id)}};
        for (const auto& [key, value] : *report) {
            // The report's own "id" is dropped so that the file's name stands, since only that
            // name leads acknowledge back to the file.
            if (key != vexo::Value("id")) {
                withId.append(key, value);
            }
        }
        reports.emplace_back(std::move(withId));
    }
    return vexo::Value(std::move(reports));
}

void CrashReportsPlugin::acknowledge(const QString& id) const {
    // An id of another shape deletes nothing, and the caller still gets success, as it does when
    // the file is already gone.
    if (isReportId(id)) {
        QFile::remove(QDir(_folder).filePath(id + kSuffix));
    }
}

} // namespace orvane
