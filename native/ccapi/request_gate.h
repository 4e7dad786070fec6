// One request at a time to one camera.
//
// A camera of this kind answers one request at a time and refuses a second one as busy, so every
// request the program sends to a camera passes through the gate of its address, whichever client
// sends it. A request holds the gate from before it is sent until its reply has been read to the
// end or dropped; a streamed download therefore holds it while its body comes.
//
// Of the requests that wait, the page's go first, in the order they came, and the export's after
// them: a click waits for at most the one request on the wire. A request that waits gives up at
// its deadline or when its token is cancelled. Event polls, which the camera answers beside
// everything else, do not pass through a gate at all (see without_gate in client.h).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "base/cancellation.h"
#include "base/locked.h"
#include "base/task.h"
#include "ccapi/camera_error.h"
#include "ccapi/url.h"

namespace orvi::ccapi {

enum class Lane : std::uint8_t { Page, Export };

class RequestGate : public std::enable_shared_from_this<RequestGate> {
 public:
  // The turn of one request; dropping it lets the next waiting request go.
  class Pass {
   public:
    Pass(Pass&&) noexcept = default;
    Pass& operator=(Pass&&) noexcept = default;
    ~Pass();

   private:
    friend class RequestGate;
    explicit Pass(std::shared_ptr<RequestGate> gate) : gate_(std::move(gate)) {}
    std::shared_ptr<RequestGate> gate_;  // null once moved from
  };

  // Absent when the deadline passed or the token was cancelled before the turn came.
  Task<std::optional<Pass>> enter(Lane lane, TimePoint deadline, CancellationToken token);

  // How many requests wait now.
  std::size_t waiting();

  // The lane of the request that holds the gate now, if any: what a wait that ran out waited for.
  std::optional<Lane> holder();

 private:
  struct Waiter {
    Lane lane;
    CancellationToken turn;  // cancelled to wake it, when it has been given the gate or not
    bool is_given = false;
  };
  struct State {
    std::optional<Lane> holder;
    std::list<std::shared_ptr<Waiter>> waiting[2];  // by lane
  };

  class Place;

  void leave();
  void give_up(State& state, const std::shared_ptr<Waiter>& waiter);
  void hand_on(State& state);

  Locked<State> state_;
};

// Why a page's request that waited out its limit was not sent: a Retryable error, which a busy
// retry does not repeat, as the wait was already as long as the request may take.
CameraError gate_refusal(std::optional<Lane> holder);
bool is_gate_refusal(const CameraError& error);

// The gate of the camera at `origin`: the same one for every client built for it while any of
// them lives.
std::shared_ptr<RequestGate> gate_for(const Origin& origin);

}  // namespace orvi::ccapi
