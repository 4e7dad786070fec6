/*
 * Runs RequestGate with real tasks on a test runtime and checks who gets through, in what order,
 * and what is left after a wait ends early. The first two tests take the gate themselves and keep
 * the pass in `held`, so that later requests must queue; resetting `held` starts the hand-over.
 * The last test covers how gate_for shares gates by address.
 */
#include "ccapi/request_gate.h"

#include "testing/test_support.h"

namespace orvi::ccapi {
namespace {

using Order = Locked<std::vector<std::string>>;

// The name is recorded while `pass` is still held, so the next task cannot write its own name
// first. `order` is a plain pointer and must outlive the task.
Task<bool> take_turn(std::shared_ptr<RequestGate> gate, Lane lane, std::string name, Order* order) {
  const auto pass = co_await gate->enter(lane, TimePoint::max(), {});
  if (pass) order->lock()->push_back(name);
  co_return pass.has_value();
}

TEST(RequestGate, LetsThePagesRequestsGoFirstAndEachLaneInTheOrderItCame) {
  TestRuntime runtime;
  const auto gate = std::make_shared<RequestGate>();
  auto held = runtime.run(gate->enter(Lane::Export, TimePoint::max(), {}));
  ASSERT_TRUE(held);
  EXPECT_EQ(gate->holder(), Lane::Export);

  Order order;
  std::vector<std::future<bool>> turns;
  const std::pair<Lane, const char*> arrivals[] = {{Lane::Export, "export 1"},
                                                   {Lane::Page, "page 1"},
                                                   {Lane::Export, "export 2"},
                                                   {Lane::Page, "page 2"}};
  for (const auto& [lane, name] : arrivals) {
    turns.push_back(runtime.start(take_turn(gate, lane, name, &order)));
    // Waits until this request stands in line before the next one starts; otherwise the arrival
    // order would depend on scheduling.
    wait_until([&, count = turns.size()] { return gate->waiting() == count; });
  }
  held.reset();
  for (auto& turn : turns) EXPECT_TRUE(turn.get());
  EXPECT_THAT(order.copy(), ElementsAre("page 1", "page 2", "export 1", "export 2"));
  EXPECT_EQ(gate->holder(), std::nullopt);
}

TEST(RequestGate, AWaitThatRunsOutOrIsCancelledGivesUpItsPlace) {
  TestRuntime runtime;
  const auto gate = std::make_shared<RequestGate>();
  auto held = runtime.run(gate->enter(Lane::Export, TimePoint::max(), {}));

  EXPECT_FALSE(runtime.run(gate->enter(Lane::Page, Clock::now() + 20ms, {})));
  CancellationToken token;
  auto cancelled = runtime.start(gate->enter(Lane::Page, TimePoint::max(), token));
  wait_until([&] { return gate->waiting() == 1; });
  token.cancel();
  EXPECT_FALSE(cancelled.get());
  // Zero covers both waits: the one that ran out after 20 ms and the cancelled one.
  EXPECT_EQ(gate->waiting(), 0u);

  // The gate is still handed on to whoever waits, and is free once that one is done.
  auto next = runtime.start(gate->enter(Lane::Export, TimePoint::max(), {}));
  wait_until([&] { return gate->waiting() == 1; });
  held.reset();
  auto pass = next.get();
  ASSERT_TRUE(pass);
  EXPECT_EQ(gate->holder(), Lane::Export);
  pass.reset();
  EXPECT_EQ(gate->holder(), std::nullopt);
}

TEST(RequestGate, IsSharedByAddressWhileItsUsersLive) {
  const Origin camera{"192.0.2.5", 8080};
  auto gate = gate_for(camera);
  EXPECT_EQ(gate_for(camera), gate);
  EXPECT_NE(gate_for({"192.0.2.5", 8081}), gate);
  // A weak pointer watches the gate without keeping it alive.
  const std::weak_ptr<RequestGate> weak = gate;
  gate.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace orvi::ccapi
