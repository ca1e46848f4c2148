#pragma once

#include <chrono>
#include <functional>

namespace tovik {

// How long the application's end may hold up the program's quit: a connection still opening ends
// only at its time-out, which the quit does not wait for.
inline constexpr std::chrono::milliseconds kEndLimit{5000};

// Runs the event loop until `done` has answered true on three polls in a row, 10 ms apart, or
// `limit` has passed; true when `done` held. One true answer is not enough: between an answer
// and the work it resumes (which may make the next call) `done` can hold for a moment. Objects
// handed to deleteLater before this loop began go too, as the outer loop would have taken them.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

} // namespace tovik
