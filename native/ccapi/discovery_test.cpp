#include "ccapi/discovery.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "camsim/simulator.h"
#include "camsim/ssdp_responder.h"
#include "testing/test_support.h"

namespace orvi::ccapi::discovery {
namespace {

using camsim::Datagram;
using camsim::kServiceType;
using camsim::Simulator;
using camsim::ssdp_answer;
using camsim::SsdpResponder;

constexpr const char* kNoDescription = "收到 SSDP 应答但无法取得可用的设备描述";

// The default address is the one the responder of the Search tests answers from, so that a
// LOCATION on this simulator passes is_on_sender.
camsim::Options with_serial(const char* serial_number, const char* address = "127.0.0.1") {
  return {.address = address, .profile = {.serial_number = serial_number}};
}

std::string description(const std::string& elements) {
  return concat("<root xmlns='urn:a' xmlns:c='urn:b'>", elements, "</root>");
}

// The serial numbers of the cameras found, or the error's detail.
std::string summary_of(const Cameras& cameras) {
  if (!cameras) return cameras.error().message;
  std::vector<std::string> serials;
  for (const DiscoveredCamera& camera : *cameras) serials.push_back(camera.serial_number);
  return join(serials, " ");
}

TEST(Answer, NeedsAPlainHttpLocationAndTheExactServiceType) {
  // The later LOCATION replaces "/old", and the blanks around names and values are dropped. The
  // first line has no colon and is skipped.
  EXPECT_EQ(read_answer(concat("x\nLocation: /old\n location :\thttp://c:1/d \nsT:", kServiceType)),
            "http://c:1/d");
  for (const auto names : {camsim::NameCase::Lower, camsim::NameCase::Mixed}) {
    EXPECT_EQ(read_answer(ssdp_answer("http://c/d", kServiceType, names)), "http://c/d");
  }
  // The service type must match to the letter, unlike the header names. The s suffix on the last
  // datagram keeps the bytes after its NUL, which a plain C string would lose.
  for (const std::string& datagram :
       {ssdp_answer("http://c/d", ascii_lower(kServiceType)),
        ssdp_answer("http://c/d", kServiceType + "0"s), ssdp_answer(""), ssdp_answer("https://c/d"),
        ssdp_answer("file:///etc/passwd"), ssdp_answer("http://a@c/d"), camsim::ssdp_byebye(),
        "\xFF\0junk"s}) {
    EXPECT_EQ(read_answer(datagram), std::nullopt) << datagram;
  }
}

TEST(Answer, IsTakenOnlyWhenItsLocationIsOnTheAddressItCameFrom) {
  const auto sender = asio::ip::make_address("192.0.2.2");
  EXPECT_TRUE(is_on_sender("http://192.0.2.2:8080/desc.xml", sender));
  EXPECT_TRUE(is_on_sender("http://192.0.2.2/", sender));
  for (const char* location :
       {"http://192.0.2.3/d", "http://127.0.0.1:8080/d", "http://localhost/d", "http://camera/d",
        "http://192.0.2.2.example/d", "http://[::ffff:192.0.2.2]/d", "http://3221225986/d",
        "http://0xc0.0.2.2/d", "https://192.0.2.2/d", ""}) {
    EXPECT_FALSE(is_on_sender(location, sender)) << location;
  }
}

TEST(Description, TakesTheFirstElementOfEachLocalName) {
  // The lower-case udn is a different name. The entity and the CDATA section join to "u&1". The
  // empty friendlyName comes first, so "late" is ignored. Text counts up to the first child
  // element, which gives "M" for the model and nothing for the serial number. A blank nickname
  // becomes nullopt.
  const auto camera = parse_device_description(description(
      "<udn>no</udn><UDN>\n u&amp;<![CDATA[1]]> </UDN><UDN>second</UDN><friendlyName/>"
      "<friendlyName>late</friendlyName><modelName>M<b>x</b>y</modelName><serialNumber><b>1</b>"
      "</serialNumber><c:X_accessURL>url</c:X_accessURL><X_deviceNickname> </X_deviceNickname>"
      "<c:X_onService> 1 </c:X_onService>"));
  EXPECT_EQ(*camera, (DiscoveredCamera{"u&1", "", "M", "", "url", std::nullopt, true}));
}

TEST(Description, IsOnServiceOnlyForTheTextOne) {
  const std::string required = "<UDN>u</UDN><X_accessURL>a</X_accessURL>";
  EXPECT_TRUE(parse_device_description(description(required + "<X_onService>\n1\n</X_onService>"))
                  ->on_service);
  for (const char* element : {"", "<X_onService/>", "<X_onService>0</X_onService>",
                              "<X_onService>01</X_onService>", "<X_onService>true</X_onService>"}) {
    EXPECT_FALSE(parse_device_description(description(required + element))->on_service) << element;
  }
}

TEST(Description, IsRefusedWhenMalformedOrIncomplete) {
  const std::string complete = description("<UDN>u</UDN><X_accessURL>a</X_accessURL>");
  // StartsWith lets a case give just the beginning of the message. In the fourth case the comment
  // stands before the text, so the UDN counts as missing.
  const std::pair<std::string, const char*> cases[] = {
      {"<!DOCTYPE root [<!ENTITY a 'b'>]>" + complete, "设备描述 XML 非法：a document type"},
      {complete + "<", "设备描述 XML 非法："},
      {description("<unbound:UDN>u</unbound:UDN>"), "设备描述 XML 非法："},
      {description("<UDN><!-- first -->u</UDN>"), "设备描述缺少 UDN"},
      {description("<UDN>u</UDN>"), "设备描述缺少 X_accessURL"}};
  for (const auto& [xml, detail] : cases) {
    EXPECT_THAT(parse_device_description(xml).error().message, StartsWith(detail));
  }
}

// search() starts a new responder for each call and replaces `searches` with what it recorded. The
// simulators live as long as the test, so their request counts add up over several searches.
class Search : public testing::Test {
 protected:
  std::string search(const std::vector<Datagram>& answers, Duration limit = 5s) {
    SsdpResponder responder(answers);
    const auto cameras =
        runtime.run(ssdp_discover({{"127.0.0.1", responder.port()}}, limit, schedule));
    // Saved here because the responder ends with this call, while the tests check its record
    // afterwards.
    searches = responder.searches();
    return summary_of(cameras);
  }

  std::vector<std::string> search_texts() const {
    std::vector<std::string> texts;
    for (const auto& search : searches) texts.push_back(search.text);
    return texts;
  }

  // A suffix gives a LOCATION that differs as a string but still names the same simulator.
  static Datagram answer_of(const Simulator& camera, const std::string& suffix = "") {
    return {ssdp_answer(camera.description_url() + suffix)};
  }

  // Declared first, so that it is in place before the runtime and the simulators start and
  // outlives them.
  CapturedLog log;
  TestRuntime runtime;
  Schedule schedule{.repeat_interval = 1s, .settle_time = 200ms};
  Simulator first{{}, with_serial("1")};
  Simulator second{{}, with_serial("2")};
  std::vector<SsdpResponder::Search> searches;
};

TEST_F(Search, FindsEachCameraOnceInTheOrderOfTheAnswers) {
  // The junk is dropped and the repeated LOCATION is skipped as a duplicate. The one with the
  // added slash is a new string to the search, so the second camera is asked twice, yet its UDN
  // lets it be listed once.
  EXPECT_EQ(search({{"junk"},
                    answer_of(second),
                    answer_of(second),
                    answer_of(second, "/"),
                    answer_of(first)}),
            "2 1");
  EXPECT_THAT(second.requests(".xml$"), SizeIs(2));
  EXPECT_THAT(search_texts(),
              ElementsAre(concat("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                 "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ",
                                 kServiceType, "\r\n\r\n")));
  EXPECT_THAT(log.text(), EndsWith("发现相机完成 found=2\n"));
}

TEST_F(Search, ReadsAnswersOfAtMostFourKibibytes) {
  // The added spaces are trimmed or stand on a line without a colon, so the size alone decides
  // whether the answer is read.
  const auto padded = [](Datagram answer, std::size_t size) {
    answer.bytes.resize(size, ' ');
    return answer;
  };
  EXPECT_EQ(search({padded(answer_of(first), 4097), padded(answer_of(second), 4096)}), "2");
}

TEST_F(Search, NeitherRepeatsNorListensLongAfterTheFirstAnswer) {
  schedule = {.repeat_interval = 200ms, .settle_time = 400ms};
  // Each search is answered 300 ms later by the first camera and 1.3 s later by the second.
  EXPECT_EQ(search({{answer_of(first).bytes, 300ms}, {answer_of(second).bytes, 1s}}), "1");
  EXPECT_THAT(search_texts(), SizeIs(2));  // at 0 and 200 ms, and none after the answer
}

TEST_F(Search, RepeatsAtMostTwiceWhileNobodyAnswers) {
  // The window is shorter than the repeat interval of 1 s, so a single search goes out.
  EXPECT_EQ(search({}, 50ms), "在 50ms 内未收到任何相机的 SSDP 应答");
  EXPECT_THAT(log.text(), EndsWith("timeout_ms=50 searches=1\n"));

  schedule.repeat_interval = 50ms;
  // There would be time for about twenty rounds, but the limit of three holds. The odd length also
  // checks that "1.05s" keeps its inner zero.
  EXPECT_EQ(search({}, 1050ms), "在 1.05s 内未收到任何相机的 SSDP 应答");
  ASSERT_THAT(searches, SizeIs(3));
  // The bound lies a little under the interval of 50 ms, because the times are those the responder
  // recorded and not those of sending.
  for (int i = 1; i < 3; ++i) EXPECT_GE(searches[i].time - searches[i - 1].time, 45ms);
  EXPECT_THAT(log.text(), EndsWith("timeout_ms=1050 searches=3\n"));

  schedule = {};  // as discover() searches
  // With the default interval of 700 ms the second round falls inside the window and the third, at
  // 1.4 s, does not.
  EXPECT_EQ(search({}, 1s), "在 1s 内未收到任何相机的 SSDP 应答");
  ASSERT_THAT(searches, SizeIs(2));
  EXPECT_GE(searches[1].time - searches[0].time, 695ms);
}

TEST_F(Search, SkipsADeviceWhoseDescriptionIsUnusableOrHostile) {
  const std::string usable = first.api().device_description();
  const std::string elsewhere = "<UDN>u</UDN><X_accessURL>http://127.0.0.2:80/ccapi</X_accessURL>";
  const camsim::Fault faults[] = {
      camsim::reply_with("", 500, usable),
      camsim::reply_with("", 200, "<!DOCTYPE root>" + usable.substr(usable.find("<root"))),
      camsim::reply_with("", 200, usable + std::string(1024 * 1024, ' ')),
      camsim::reply_with("", 200, description(elsewhere)),
      camsim::redirect("", second.description_url()),
      {.delay = camsim::kForever},
  };
  for (const camsim::Fault& fault : faults) {
    first.inject(fault);
    // For the fault that never replies, the first camera may use half of the 1 s, which leaves the
    // second enough time to be found.
    EXPECT_EQ(search({answer_of(first), answer_of(second)}, 1s), "2");
  }
}

TEST_F(Search, AsksOnlyTheHostThatAnswered) {
  const Simulator elsewhere{{}, with_serial("3", "127.0.0.2")};
  EXPECT_EQ(search({answer_of(elsewhere), answer_of(first)}), "1");
  EXPECT_THAT(elsewhere.requests(), IsEmpty());
}

TEST_F(Search, FetchesAtMostSixteenDescriptions) {
  std::vector<Datagram> flood;
  // Forty different LOCATIONs that lead to no description: sixteen are kept and asked for, and
  // since each fetch fails the search ends in an error.
  for (int i = 0; i < 40; ++i) flood.push_back(answer_of(first, concat(i)));
  EXPECT_EQ(search(flood), kNoDescription);
  EXPECT_THAT(first.requests(), SizeIs(16));
}

// A network namespace, which keeps multicast and broadcast away from the machine's own network.
class Namespace {
 public:
  // The process id keeps the names of test runs that overlap apart.
  explicit Namespace(const char* role) : name(concat("orvi-", role, "-", getpid())) {
    EXPECT_EQ(std::system(concat("ip netns add ", name).c_str()), 0);
  }
  ~Namespace() { EXPECT_EQ(std::system(concat("ip netns delete ", name).c_str()), 0); }

  // ASSERT_EQ returns from this method alone; the caller goes on after a failed command, though
  // the test is marked as failed.
  void ip(const std::string& command) const {
    ASSERT_EQ(std::system(concat("ip -n ", name, " ", command).c_str()), 0);
  }

  // The sockets and threads that `work` makes belong to the namespace.
  template <class Work>
  auto inside(Work work) const {
    // setns moves just the calling thread, so the work gets a thread of its own and the test's
    // thread stays where it was. A socket belongs to the namespace it was made in even after that
    // thread has ended. get() waits for the work and passes on its exceptions.
    const auto enter_and_work = [&] {
      const FileDescriptor handle(::open(concat("/run/netns/", name).c_str(), O_RDONLY));
      if (::setns(handle.get(), CLONE_NEWNET) != 0)
        throw std::runtime_error("cannot enter " + name);
      return work();
    };
    return std::async(std::launch::async, enter_and_work).get();
  }

  const std::string name;
};

class Network : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves `computer` empty, and googletest then does not run the test body that would
    // use it.
    if (geteuid() != 0) GTEST_SKIP() << "making network namespaces needs root";
    ::unsetenv("ORVI_CAMERA_URL");
    computer.emplace("computer");
  }
  void TearDown() override { ::unsetenv("ORVI_CAMERA_URL"); }

  Cameras discover_on_computer() {
    return computer->inside([] { return TestRuntime().run(discover(5s)); });
  }

  // A LAN between the computer and the namespace of the cameras; `computer_route` is what the
  // computer can reach beyond the LAN's own addresses.
  void wire(const Namespace& cameras, const std::string& computer_route) {
    // Both ends of the pair are called "lan", one in each namespace, so bring_up can use the same
    // commands for both.
    computer->ip(concat("link add lan type veth peer name lan netns ", cameras.name));
    const auto bring_up = [](const Namespace& host, const char* address, const std::string& route) {
      host.ip(concat("address add ", address, "/24 dev lan"));
      host.ip("link set lan up");
      host.ip(concat("route add ", route, " dev lan"));
    };
    bring_up(*computer, "192.0.2.1", computer_route);
    bring_up(cameras, "192.0.2.2", "default");
  }

  // `server` has to stay before `responder`, whose initializer reads the server's URL.
  struct Camera {
    Simulator server;
    SsdpResponder responder{{{ssdp_answer(server.description_url())}},
                            SsdpResponder::Reach::Network};
  };

  static std::unique_ptr<Camera> start(const Namespace& cameras, const char* serial_number) {
    return cameras.inside([&] {
      return std::unique_ptr<Camera>(
          new Camera{Simulator({}, with_serial(serial_number, "192.0.2.2"))});
    });
  }

  CapturedLog log;
  std::optional<Namespace> computer;
};

TEST_F(Network, FindsTwoCamerasByMulticastAndBroadcast) {
  const Namespace cameras("cameras");
  wire(cameras, "default");
  const auto first = start(cameras, "1"), second = start(cameras, "2");

  // The two cameras answer independently, so either may come first.
  EXPECT_THAT(summary_of(discover_on_computer()), testing::AnyOf("1 2", "2 1"));
  // One round sends to both targets. Four would mean that the search was repeated although a
  // camera had answered.
  EXPECT_THAT(first->responder.searches(), SizeIs(2));  // one by multicast, one by broadcast
  EXPECT_THAT(log.text(), Not(HasSubstr("WARN")));
}

TEST_F(Network, AnAnswerCannotSendTheComputerToAnotherHost) {
  const Namespace cameras("cameras");
  wire(cameras, "default");
  cameras.ip("address add 192.0.2.3/24 dev lan");
  // The loopback of a new namespace is down. Without this line the server below could not be
  // reached at all, and its empty request list would prove nothing.
  computer->ip("link set lo up");
  const auto camera = start(cameras, "1");
  // A server on the computer itself, and another device on the LAN, that a third one names.
  const auto own = computer->inside([] { return std::make_unique<Simulator>(camsim::Card{}); });
  const auto other = cameras.inside(
      [] { return std::make_unique<Simulator>(camsim::Card{}, with_serial("3", "192.0.2.3")); });
  const auto liar = cameras.inside([&] {
    // Both URLs name a host other than the one this responder answers from, so each must be
    // dropped without a request.
    const std::vector<Datagram> answers = {{ssdp_answer(own->description_url())},
                                           {ssdp_answer(other->description_url())}};
    return std::make_unique<SsdpResponder>(answers, SsdpResponder::Reach::Network);
  });

  EXPECT_EQ(summary_of(discover_on_computer()), "1");
  EXPECT_THAT(liar->searches(), SizeIs(2));
  EXPECT_THAT(own->requests(), IsEmpty());
  EXPECT_THAT(other->requests(), IsEmpty());
}

TEST_F(Network, AnUnreachableBroadcastLeavesTheMulticastSearch) {
  const Namespace cameras("cameras");
  wire(cameras, "239.0.0.0/8");
  const auto camera = start(cameras, "1");

  EXPECT_EQ(summary_of(discover_on_computer()), "1");
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("这个端点发不出去 endpoint=255.255.255.255:1900 error=Network is "
                              "unreachable"));
  // The first and the last "WARN" are at the same place, so there is just one warning: a single
  // failed target neither rebuilds the socket nor sends a second round.
  EXPECT_EQ(text.find("WARN"), text.rfind("WARN")) << text;
}

TEST_F(Network, WithoutAnyRouteTheSearchSaysWhy) {
  // Camera URLs that are as good as unset.
  for (const char* url : {" /// ", "\u3000 \t", "http://camera\xFF"}) {
    ::setenv("ORVI_CAMERA_URL", url, 1);
    // wire() is not called, so the namespace has no route and both targets fail, first on the
    // original socket and again on the rebuilt one.
    EXPECT_EQ(
        summary_of(discover_on_computer()),
        "无法发送 M-SEARCH：2 个目标地址都发不出去（239.255.255.250:1900: Network is unreachable；"
        "255.255.255.255:1900: Network is unreachable）");
    EXPECT_THAT(log.text(), AllOf(HasSubstr("重建套接字再试一轮"), EndsWith("搜索包发不出去\n")));
  }
}

TEST_F(Network, TheCameraUrlReplacesTheSearch) {
  ::setenv("ORVI_CAMERA_URL", " http://camera/ccapi/// ", 1);
  const std::string url = "http://camera/ccapi";
  EXPECT_THAT(*discover_on_computer(), ElementsAre(DiscoveredCamera{"override:" + url, url, "", "",
                                                                    url, std::nullopt, true}));
  // A search would have left a line in the log, whether it found a camera or not, so the empty log
  // shows that none was made.
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace orvi::ccapi::discovery
