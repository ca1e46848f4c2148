#pragma once

#include <array>

namespace tovik {

// Symmetric padding: the same space left and right, and the same above and below.
struct SymmetricInsets {
    double horizontal = 0;
    double vertical = 0;
    constexpr bool operator==(const SymmetricInsets&) const = default;
};

namespace space {
inline constexpr SymmetricInsets inputPadding{14, 10};
// Banners and top bars.
inline constexpr SymmetricInsets barPadding{12, 8};
// The box behind an inline monospace run.
inline constexpr SymmetricInsets monoRunPadding{4, 1};
// The box behind a search match.
inline constexpr SymmetricInsets matchPadding{2, 0};
} // namespace space

// The avatar size scale, by use. Profile editing (80) and inline sender marks (16) take their
// own sizes.
namespace avatarSizes {
inline constexpr double envelopeSender = 52;
inline constexpr double memberRow = 44;
inline constexpr double groupSender = 32;
inline constexpr double profileHeader = 100;
inline constexpr double ownProfileCard = 54;
// The chat header inside the detail pane; elsewhere it takes `searchRow`.
inline constexpr double chatHeaderInPane = 44;
inline constexpr double searchRow = 36;
inline constexpr double notification = 40;
inline constexpr double forcedPassword = 64;
inline constexpr std::array<double, 9> scale = {envelopeSender, memberRow,      groupSender,
                                                profileHeader,  ownProfileCard, chatHeaderInPane,
                                                searchRow,      notification,   forcedPassword};
} // namespace avatarSizes

// Haptic feedback. Screens call it before confirmations and similar moments; a desktop has no
// actuator, so every call does nothing.
class Haptics {
public:
    void selectionClick() const {}
    void lightImpact() const {}
    void mediumImpact() const {}
    void heavyImpact() const {}
};

inline const Haptics& haptics() {
    static const Haptics instance;
    return instance;
}

} // namespace tovik
