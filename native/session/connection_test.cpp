#include "session/commands.h"
#include "testing/camera_test.h"

namespace orvi::session {
namespace {

using ccapi::DiscoveredCamera;

// The two cameras differ on purpose. `camera` has two cards and full discovery data; `other`
// speaks the first API version, has one card and is listed with a nickname but neither friendly
// name nor model name.
class Connection : public CameraTest {
 protected:
  Connection() {
    // The files differ in size so that the cards can be told apart by free space: 128000000000 -
    // 1000 = 127999999000 on sd, and 128000000000 - 500 = 127999999500 on cfe.
    camsim::File on_second_card = plain_file("B.JPG", 500);
    on_second_card.storage = "cfe";
    camera = std::make_unique<camsim::Simulator>(
        camsim::Card{plain_file("A.JPG", 1000), on_second_card});
    // `camera` must exist by now because its address goes into the list. `other` has a member
    // initializer, so it is built before this body runs.
    on_network = {{"a", "Friendly", "Model A", "111", camera->access_url()},
                  {"b", "", "", "222", other.access_url(), "Nick"}};
    // The lambda keeps `this` and reads the list only when called, so changes made after
    // registration count.
    add_commands(dispatcher, state, {.discover = [this](Duration limit) { return search(limit); }});
  }

  // The limit is noted before the outcome is chosen, so failed searches are counted as well. An
  // empty list is reported as a failure, not as a search that found nothing.
  Task<ccapi::discovery::Cameras> search(Duration limit) {
    searches.push_back(limit);
    if (on_network.empty()) co_return ccapi::discovery_error("none");
    co_return on_network;
  }

  Outcome connect(const char* udn) { return call("connect_camera", {{"udn", udn}}); }

  camsim::Simulator other{{plain_file("OLD.JPG", 1)}, {.profile = {.is_first_version = true}}};
  std::vector<DiscoveredCamera> on_network;
  std::vector<Duration> searches;
};

TEST_F(Connection, DiscoveryClampsItsTimeAndAnswersTheCameras) {
  // Zero is raised to the shortest limit of 1 ms; the largest integer in the next call is lowered
  // to 6 s.
  call("discover_cameras", {{"timeoutMs", 0}});
  call("discover_cameras", {{"timeoutMs", UINT64_MAX}, {"address", "ignored"}});
  EXPECT_EQ(
      json_text(call("discover_cameras").json()[0]),
      concat(R"({"udn":"a","friendlyName":"Friendly","modelName":"Model A","serialNumber":"111",)",
             R"("nickname":null,"accessUrl":")", camera->access_url(), R"("})"));
  // The third search is the call without `timeoutMs`, which gets the full 6 s.
  EXPECT_THAT(searches, ElementsAre(1ms, 6s, 6s));
}

TEST_F(Connection, ConnectSearchesAgainOnlyWhenTheLastResultIsStale) {
  call("discover_cameras");
  on_network.clear();
  // A failed search must not wipe the remembered result: the connect below still finds "a",
  // although the network is now empty.
  EXPECT_EQ(call("discover_cameras").failure(), "DiscoveryFailed: 未发现可连接的相机：none");
  EXPECT_EQ(connect("a").failure(), "");
  // Two searches, both by `discover_cameras`: the connect made none of its own. Moving the
  // result's time back by 5 s then makes it stale, and the next connect runs into the empty
  // network.
  EXPECT_THAT(searches, SizeIs(2));

  (*state.last_discovery.lock())->at -= 5s;
  EXPECT_THAT(connect("a").failure(), StartsWith("DiscoveryFailed"));
}

TEST_F(Connection, ConnectAnswersTheStatus) {
  const Outcome status = connect("a");
  // The friendly name is "Model A", not "Friendly", since the session does not keep the discovered
  // one. Of the two serial numbers, 111 comes from discovery and the longer one from the camera's
  // own information. With nothing selected, the camera's current card counts as selected.
  EXPECT_EQ(status.payload,
            concat(R"({"camera":{"udn":"a","friendlyName":"Model A","modelName":"Model A",)",
                   R"("serialNumber":"111","nickname":null,"accessUrl":")", camera->access_url(),
                   R"("},)", R"("firmwareVersion":"1.4.0","serialNumber":"012345678901",)",
                   R"("battery":{"name":"LP-E17","level":"high","quality":"good"},"storages":[)",
                   R"({"name":"sd","path":"/ccapi/ver110/contents/sd","readWrite":true,)",
                   R"("maxSize":128000000000,"spaceSize":127999999000,"contentsNumber":1,)",
                   R"("isCameraCurrent":true,"isSelected":true},)",
                   R"({"name":"cfe","path":"/ccapi/ver110/contents/cfe","readWrite":true,)",
                   R"("maxSize":128000000000,"spaceSize":127999999500,"contentsNumber":1,)",
                   R"("isCameraCurrent":false,"isSelected":false}],)",
                   R"("currentStorage":"/ccapi/ver110/contents/sd","selectedStorage":null})"));
  EXPECT_EQ(call("get_device_status").payload, status.payload);
  EXPECT_EQ(state.session.copy().connection, shell::ConnectionState::Connected);
  EXPECT_EQ(state.device_identity.copy().api_version, "ver110");
  EXPECT_EQ(state.device_identity.copy().firmware_version, "1.4.0");
}

TEST_F(Connection, AFailedConnectLeavesTheEarlierCameraConnected) {
  connect("a");
  // Planted to show that even a connect that fails empties the rotations, while the session itself
  // stays.
  state.rotation_cache.replace({{"/a", 90}});
  EXPECT_EQ(connect("c").failure(), "CameraNotFound: 该相机已不在可连接列表中（请重新查找）");
  EXPECT_THAT(state.rotation_cache.copy(), IsEmpty());

  // The camera is found but refuses the capability query, so "a" has to remain the session's
  // camera.
  other.inject(busy("/ccapi$"));
  EXPECT_EQ(connect("b").failure(), "ConnectionFailed: 相机暂时不可用：Device busy");
  EXPECT_THAT(log.text(), testing::ContainsRegex(
                              "没有回应能力查询 elapsed_ms=[0-9]+ error_kind=\"retryable\""));
  // Added after the last search, so "c" can be found only by a new one. Its https address already
  // fails when the client is built, hence HTTP 0: there is no reply to take a status from.
  on_network.push_back({"c", "", "", "", "https://secure/ccapi"});
  EXPECT_THAT(connect("c").failure(),
              StartsWith("ConnectionFailed: 相机协议错误（HTTP 0）：构造 HTTP 客户端失败"));
  EXPECT_EQ(call("get_device_status").json()["camera"]["udn"], "a");
}

TEST_F(Connection, TheSessionClientIsBuiltOncePerAddress) {
  connect("a");
  call("get_device_status");
  // Holds the shared pointer itself. Comparing it after another command shows that the same client
  // was reused, not an equal one built again.
  const auto first = state.client_cache.copy();
  call("get_device_status");
  EXPECT_EQ(state.client_cache.copy()->value, first->value);
  connect("b");
  call("get_device_status");
  EXPECT_EQ(state.client_cache.copy()->access_url, other.access_url());

  // Changing the address behind the cache forces a rebuild, which fails. The cache must then keep
  // its last good entry.
  state.session.lock()->camera->access_url = "https://secure/ccapi";
  EXPECT_THAT(call("get_device_status").failure(),
              StartsWith("ConnectionFailed: 相机协议错误（HTTP 0）：构造 HTTP 客户端失败"));
  EXPECT_EQ(state.client_cache.copy()->access_url, other.access_url());
  shell::reset_session(state);
  EXPECT_EQ(call("get_device_status").failure(), "NotConnected: 尚未连接相机");
}

TEST_F(Connection, ACameraWithoutAUdnIsInvalid) {
  connect("a");
  // The listed camera gets the same blank UDN that is asked for, so the search succeeds and the
  // refusal comes from the UDN check.
  on_network[1].udn = " ";
  EXPECT_EQ(connect(" ").failure(), "InvalidCamera: 相机缺少 UDN，无法区分设备");
  // Unlike the failed connects above, this one does not keep "a": the session stands at Connecting
  // with no camera, and the status command answers NotConnected.
  EXPECT_EQ(state.session.copy().connection, shell::ConnectionState::Connecting);
  EXPECT_EQ(call("get_device_status").failure(), "NotConnected: 尚未连接相机");
}

TEST_F(Connection, TheSelectionLastsUntilAnotherCameraIsConnected) {
  connect("a");
  // A card may be chosen by path or by name, and the choice is answered in the form given. The
  // camera's current card is still sd, so this also shows that a choice outranks it.
  for (const char* name : {"/ccapi/ver110/contents/cfe", "cfe"}) {
    const Json status = call("select_storage", {{"name", name}}).json();
    EXPECT_EQ(status["selectedStorage"], name);
    EXPECT_EQ(status["storages"][0]["isSelected"], false);
    EXPECT_EQ(status["storages"][1]["isSelected"], true);
  }
  EXPECT_EQ(call("select_storage", {{"name", "x"}}).failure(),
            "UnknownStorage: 相机上没有这块存储介质");
  // Connecting to the same camera keeps the choice, and the refused "x" did not disturb it. A
  // camera with another UDN starts without one.
  EXPECT_EQ(connect("a").json()["selectedStorage"], "cfe");
  EXPECT_EQ(connect("b").json()["selectedStorage"], nullptr);

  // After the switch, a status must not send anything to the first camera.
  const auto asked_before = camera->requests().size();
  EXPECT_EQ(call("get_device_status").json()["camera"]["friendlyName"], "Nick");
  EXPECT_THAT(camera->requests(), SizeIs(asked_before));
  // With the nickname gone and the model name empty, the address is the last name left.
  state.session.lock()->camera->nickname.reset();
  EXPECT_EQ(call("get_device_status").json()["camera"]["friendlyName"], other.access_url());
}

// What such a camera answers: its storages and contents carry a full "url" in place of a "path".
TEST_F(Connection, ACameraOfTheFirstApiVersionNamesThingsByUrl) {
  // The reply has to last: the connect asks for the storages once, and `select_storage` asks
  // twice, before and after storing the choice.
  other.inject(reply_with("devicestatus/storage", 200,
                          R"({"storagelist":[{"name":"sd","accesscapability":"readwrite",)"
                          R"("url":"http://192.0.2.9:8080/ccapi/ver100/contents/sd",)"
                          R"("maxsize":64000000000,"spacesize":1000,"contentsnumber":1}]})",
                          kAlways));
  other.inject(
      reply_with("/sd?kind=list", 200,
                 R"({"url":["http://192.0.2.9:8080/ccapi/ver100/contents/sd/100CANON"]})"));
  const Json status = connect("b").json();
  EXPECT_EQ(json_text(status["storages"]),
            R"([{"name":"sd","path":"/ccapi/ver100/contents/sd","readWrite":true,)"
            R"("maxSize":64000000000,"spaceSize":1000,"contentsNumber":1,)"
            R"("isCameraCurrent":false,"isSelected":false}])");
  // Neither a current card nor a choice exists here, so no card is marked as selected.
  EXPECT_EQ(status["currentStorage"], nullptr);
  const Json selected = call("select_storage", {{"name", "/ccapi/ver100/contents/sd"}}).json();
  EXPECT_EQ(selected["storages"][0]["isSelected"], true);

  const Json folders = call("list_contents").json();
  // The folder's path goes back in just as it was listed, which shows that the shortened paths
  // still work as arguments.
  const Json files = call("list_contents", {{"directory", folders[0]["path"]}}).json();
  EXPECT_EQ(files[0]["path"], "/ccapi/ver100/contents/sd/100CANON/OLD.JPG");
  // The card is still listed, so a missing folder is no missing card.
  EXPECT_THAT(call("list_contents", {{"directory", "999CANON"}}).failure(),
              StartsWith("ListFailed"));
  EXPECT_THAT(call("list_contents", {{"storage", "cf"}}).failure(), StartsWith("UnknownStorage"));
}

TEST_F(Connection, TheStatusLeavesOutWhatCannotBeRead) {
  connect("a");
  // An unknown level and empty strings become null inside the battery, while a body that is no
  // JSON makes the whole battery null. The level "none" is a known word and stays.
  const std::pair<const char*, const char*> batteries[] = {
      {R"({"name":"LP-E6NH","level":"85"})", R"({"name":"LP-E6NH","level":null,"quality":null})"},
      {R"({"name":"","kind":"ac_adapter","level":"none","quality":""})",
       R"({"name":null,"level":"none","quality":null})"},
      {"<html>", "null"}};
  for (const auto& [reply, expected] : batteries) {
    camera->inject(reply_with("battery", 200, reply));
    EXPECT_EQ(json_text(call("get_device_status").json()["battery"]), expected);
  }
  // A part is small; one of over 1 MiB is not read.
  camera->inject(reply_with("battery", 200, R"({"level":"full"})" + std::string(1 << 20, ' ')));
  // The JSON itself is valid; the padding alone takes it over the limit, with 16 + 1048576 bytes.
  EXPECT_EQ(call("get_device_status").json()["battery"], nullptr);

  // One refusal for each of the four parts. A refusal is an answer, so a status still comes out,
  // with the serial number 111 from discovery.
  camera->inject(busy("/device", 4));
  EXPECT_THAT(
      call("get_device_status").payload,
      EndsWith(R"("firmwareVersion":null,"serialNumber":"111","battery":null,"storages":[],)"
               R"("currentStorage":null,"selectedStorage":null})"));
  // The refused part brought no firmware version, so the one read at the connect remains.
  EXPECT_EQ(state.device_identity.copy().firmware_version, "1.4.0");
}

TEST_F(Connection, AStatusThatTheCameraAnswersInNoPartFails) {
  connect("a");
  // Requests that hang forever should end after 200 ms. The client is cached under the session's
  // address, so the commands pick it up.
  auto client = ccapi::build_camera_client(camera->access_url(), {.request = 200ms});
  ASSERT_TRUE(client);
  state.client_cache.replace(
      {{camera->access_url(), std::make_shared<const ccapi::CameraClient>(*client)}});
  // The battery, or the command's failure.
  const auto battery_with = [&](std::vector<camsim::Fault> faults) {
    for (auto& fault : faults) camera->inject(std::move(fault));
    const Outcome status = call("get_device_status");
    return status.failure().empty() ? json_text(status.json()["battery"]) : status.failure();
  };
  // Four times, once for each part of a status, so that none gets through.
  const camsim::Fault hangs{.match = "/device", .times = 4, .delay = kForever};
  const camsim::Fault hangs_up{.match = "/device", .times = 4, .raw = ""};
  EXPECT_EQ(battery_with({hangs}), "ConnectionFailed: 与相机的连接中断：等待相机响应超时");
  EXPECT_THAT(battery_with({hangs_up}), StartsWith("ConnectionFailed: 与相机的连接中断："));
  camera->inject(hangs_up);
  // The lost camera is reported before the name is looked at.
  EXPECT_THAT(call("select_storage", {{"name", "sd"}}).failure(), StartsWith("ConnectionFailed"));

  // A part that is answered, even with a refusal or a body that cannot be read, makes a status.
  auto three = hangs;
  // The fourth part, the current storage, is now answered, and that is enough for a status.
  three.times = 3;
  EXPECT_EQ(battery_with({three}), "null");
  EXPECT_EQ(battery_with({reply_with("/device", 503, "", 4)}), "null");
  three = hangs_up;
  three.times = 3;
  EXPECT_EQ(battery_with({three, reply_with("/device", 200, "{")}), "null");
  camera->inject({.match = "/battery", .delay = kForever});
  const Json status = call("get_device_status").json();
  EXPECT_EQ(status["battery"], nullptr);
  EXPECT_EQ(status["storages"].size(), 2u);
}

TEST_F(Connection, AFailedCapabilityQueryFailsTheStatusByItsKind) {
  connect("a");
  // Without this the remembered list would be used and the faults on the query would not be met.
  shell::clear_capability_cache(state);
  // Each status call below uses up one of these replies. Neither yields a list worth keeping, so
  // the third call asks again and finds the camera offline.
  camera->inject(busy("/ccapi$"));
  camera->inject(reply_with("/ccapi$", 200, "{}"));
  EXPECT_THAT(call("get_device_status").failure(), StartsWith("DeviceBusy"));
  EXPECT_EQ(call("get_device_status").failure(),
            "StatusFailed: 相机协议错误（HTTP 0）：能力清单为空");
  camera->set_online(false);
  EXPECT_THAT(call("get_device_status").failure(), StartsWith("ConnectionFailed"));
}

}  // namespace
}  // namespace orvi::session
