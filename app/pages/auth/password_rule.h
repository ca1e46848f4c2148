#pragma once

#include <QString>

namespace tovik {

// The password rule of the sign-in and password screens: at least six UTF-16 units, an ASCII
// letter and an ASCII digit.
bool meetsPasswordRule(const QString& password);

} // namespace tovik
