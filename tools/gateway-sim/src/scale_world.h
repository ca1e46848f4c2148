#pragma once

#include <QString>

#include <optional>

namespace gwsim {

class Service;

// A large generated account: `dialogs` dialogs of `user` (seven in ten one-to-one, the rest
// groups of 3 to 30 members) with `messages` messages each, over the last three months.
struct ScaleSpec {
    QString user;
    int dialogs = 0;
    int messages = 0;

    // "alice:500x200"; nothing when `text` is not of that form.
    static std::optional<ScaleSpec> parse(const QString& text);
};

// Adds the generated dialogs to a state where `spec.user` exists: new peers ("scale0001", ...,
// password "scale1234") with English and Chinese names, texts of realistic lengths in both
// languages, replies, some photo and file records (all sharing one stored picture) and unread
// messages in one dialog out of five. Throws std::runtime_error when the user is unknown.
void generateScaleWorld(Service& service, const ScaleSpec& spec);

} // namespace gwsim
