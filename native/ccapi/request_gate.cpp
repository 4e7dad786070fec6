#include "ccapi/request_gate.h"

#include <map>

#include "base/wait.h"

namespace orvi::ccapi {

RequestGate::Pass::~Pass() {
  if (gate_) gate_->leave();
}

// A waiter's place in line. A task that is dropped while it waits must neither keep its place nor
// keep a turn given to it, or every later request would wait forever.
class RequestGate::Place {
 public:
  Place(RequestGate& gate, Lane lane)
      : gate_(gate), waiter_(std::make_shared<Waiter>(Waiter{lane})) {}
  Place(const Place&) = delete;
  ~Place() {
    if (waiter_) gate_.give_up(*gate_.state_.lock(), waiter_);
  }

  const std::shared_ptr<Waiter>& waiter() const { return waiter_; }

  // Whether the turn came; the place is left either way.
  bool leave(State& state) {
    const bool is_given = waiter_->is_given;
    if (!is_given) gate_.give_up(state, waiter_);
    waiter_.reset();
    return is_given;
  }

 private:
  RequestGate& gate_;
  std::shared_ptr<Waiter> waiter_;
};

Task<std::optional<RequestGate::Pass>> RequestGate::enter(Lane lane, TimePoint deadline,
                                                          CancellationToken token) {
  Place place(*this, lane);
  {
    const auto state = state_.lock();
    if (!state->holder) {
      state->holder = lane;
      place.leave(*state);  // never waited, so nothing to give up
      co_return Pass(shared_from_this());
    }
    state->waiting[int(lane)].push_back(place.waiter());
  }
  {
    const auto strand = co_await asio::this_coro::executor;
    const CancellationToken turn = place.waiter()->turn;
    const Watchdog watchdog(strand, deadline, token, [turn] { turn.cancel(); });
    co_await sleep_until(TimePoint::max(), turn);
  }
  // The turn may have come just as the wait ran out; it is taken then.
  if (place.leave(*state_.lock())) co_return Pass(shared_from_this());
  co_return std::nullopt;
}

std::size_t RequestGate::waiting() {
  const auto state = state_.lock();
  return state->waiting[0].size() + state->waiting[1].size();
}

std::optional<Lane> RequestGate::holder() {
  return state_.lock()->holder;
}

void RequestGate::give_up(State& state, const std::shared_ptr<Waiter>& waiter) {
  if (waiter->is_given) {
    hand_on(state);
  } else {
    state.waiting[int(waiter->lane)].remove(waiter);
  }
}

void RequestGate::leave() {
  hand_on(*state_.lock());
}

void RequestGate::hand_on(State& state) {
  for (auto& waiting : state.waiting) {
    if (waiting.empty()) continue;
    const auto next = std::move(waiting.front());
    waiting.pop_front();
    state.holder = next->lane;
    next->is_given = true;
    next->turn.cancel();
    return;
  }
  state.holder.reset();
}

namespace {

// The page shows the first of them in place of its usual text for a busy camera.
constexpr std::string_view kExportHoldsCamera = "相机正在发送导出的文件，这个请求没有发出";
constexpr std::string_view kRequestHoldsCamera = "相机正在回答本程序的另一个请求，这个请求没有发出";

}  // namespace

CameraError gate_refusal(std::optional<Lane> holder) {
  const auto text = holder == Lane::Export ? kExportHoldsCamera : kRequestHoldsCamera;
  return {CameraErrorKind::Retryable, std::string(text)};
}

bool is_gate_refusal(const CameraError& error) {
  return error.kind == CameraErrorKind::Retryable &&
         (error.message == kExportHoldsCamera || error.message == kRequestHoldsCamera);
}

std::shared_ptr<RequestGate> gate_for(const Origin& origin) {
  static Locked<std::map<std::pair<std::string, std::uint16_t>, std::weak_ptr<RequestGate>>> gates;
  const auto all = gates.lock();
  std::erase_if(*all, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = (*all)[{origin.host, origin.port}];
  auto gate = slot.lock();
  if (!gate) slot = gate = std::make_shared<RequestGate>();
  return gate;
}

}  // namespace orvi::ccapi
