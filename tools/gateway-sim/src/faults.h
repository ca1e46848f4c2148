#pragma once

#include <QHash>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace gwsim {

// What to do to one request instead of (or besides) answering it normally.
struct FaultScript {
    // Answer with this status and an error payload; the command is not carried out.
    std::optional<std::uint16_t> status;
    // Wait this long before the request is carried out and answered.
    std::chrono::milliseconds delay{0};
    // Carry the request out (notifications go out) but never send its response.
    bool noAnswer = false;
    // Close the link when the request arrives; nothing is carried out.
    bool dropLink = false;
    // Carry the request out, write the first half of its response frame, then close the link.
    bool closeMidFrame = false;
    // How many requests of the command this applies to; 0 means every one from now on.
    int times = 1;
};

// Faults that tests arm from their own thread and the simulator consumes on its thread.
class Faults {
public:
    void script(std::uint16_t command, FaultScript script);
    // Scripts, heartbeat silence and a pending refusal are all forgotten.
    void clear();
    // While false, heartbeats (command 12) get no answer.
    void setAnswerHeartbeats(bool answer);
    bool answersHeartbeats() const;
    // The next request of any command other than the heartbeat is refused with `status`
    // (1006 by default, the "session refused" status).
    void refuseNextRequest(std::uint16_t status = 1006);

    // Taken by the simulator for each request: the script that applies, if any.
    std::optional<FaultScript> take(std::uint16_t command);

private:
    struct Armed {
        FaultScript script;
        int remaining = 0; // 0: forever
    };

    mutable std::mutex _mutex;
    QHash<std::uint16_t, Armed> _scripts;
    bool _answerHeartbeats = true;
    std::optional<std::uint16_t> _refuseNext;
};

} // namespace gwsim
