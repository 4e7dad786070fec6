/*
 * Pins down what the reply parsers accept, skip and refuse, by feeding them literal JSON and
 * comparing the typed results and the exact error texts. The first tests put the parsers through
 * the same faults: trailing text, a wrong shape, deep nesting and huge numbers. The later ones
 * take one kind of reply at a time and mix good items with bad ones, to show that a bad item is
 * dropped without failing its neighbours. The tests share no state, so their order does not
 * matter.
 */
#include "ccapi/parsers.h"

#include "ccapi/api_list.h"
#include "ccapi/content_metadata.h"
#include "testing/test_support.h"

namespace orvi::ccapi {
namespace {

// "{} x" is a complete value followed by stray text, so a parser that stopped after the first
// value would wrongly accept it. "[1]" is valid JSON of a shape that none of these parsers takes.
// The first message is matched by its start only, because the JSON parser's own description
// follows the prefix.
template <class T>
void expect_refusals(CameraResult<T> (*parse)(std::string_view), const char* not_json,
                     const char* wrong_shape) {
  EXPECT_THAT(parse("{} x").error().message, StartsWith(not_json));
  EXPECT_EQ(parse("[1]").error(), protocol_error(wrong_shape));
}

TEST(Parsers, NameTheReplyThatTheyCannotRead) {
  expect_refusals(parse_battery, "电池状态不是合法 JSON：", "电池状态不是对象");
  expect_refusals(parse_storage_list, "存储介质返回非法 JSON：",
                  "存储介质返回既无 storagelist 也无 path 数组");
  expect_refusals(parse_current_storage, "当前介质返回非法 JSON：", "当前介质返回缺少 name / path");
  expect_refusals(parse_event_poll, "事件体不是合法 JSON：", "事件体不是对象");
  expect_refusals(parse_contents_list, "内容列表返回非法 JSON：", "内容列表返回缺少 path 数组");
  expect_refusals(parse_contents_number, "条目数返回非法 JSON：", "条目数返回缺少 contentsnumber");
  expect_refusals(parse_content_metadata, "元数据不是合法 JSON：", "元数据不是对象");
  expect_refusals(parse_api_list, "能力清单返回非法 JSON：", "能力清单不是对象");
  // The shape is right here but no entry yields a path, which has a message of its own. The last
  // entry shows that a path of the wrong type is not replaced by the url beside it.
  EXPECT_EQ(parse_api_list(R"({"a":[],"b":1,"c":[{},2,{"path":1,"url":"/x"}]})").error().message,
            "能力清单为空");
}

TEST(Parsers, RefuseAReplyNestedTooDeeplyAsOneThatIsNotJson) {
  const auto nested = [](std::size_t levels) {
    // The enclosing object counts as a level too, so 63 arrays reach the limit of 64 exactly. The
    // battery is then an array, which the event reader drops without failing.
    return concat(R"({"battery":)", std::string(levels, '['), std::string(levels, ']'), "}");
  };
  EXPECT_TRUE(parse_event_poll(nested(63)));
  EXPECT_EQ(parse_event_poll(nested(1'000'000)).error().message,
            "事件体不是合法 JSON：nested deeper than 64 levels");
  // These brackets are never closed, yet the message is about the depth: the limit is met before
  // the missing ends are.
  EXPECT_EQ(parse_contents_list(concat("[", std::string(1'000'000, '['))).error().message,
            "内容列表返回非法 JSON：nested deeper than 64 levels");
}

TEST(Parsers, ReadAReplyWhoseNumberNoDoubleHolds) {
  const std::string huge[] = {"1e400", "-1e400", std::string(400, '9')};
  for (const std::string& number : huge) {
    const auto with = [&](std::string_view reply) {
      // Cuts off the closing brace and adds one more member, so {"a":1} becomes
      // {"a":1,"x":[1e400]}. No parser reads "x", so a number there that overflows a double must
      // not spoil the rest of the reply.
      return concat(reply.substr(0, reply.size() - 1), R"(,"x":[)", number, "]}");
    };
    EXPECT_TRUE(parse_battery(with(R"({"level":"full"})"))) << number;
    EXPECT_TRUE(parse_storage_list(with(R"({"storagelist":[]})"))) << number;
    EXPECT_TRUE(parse_current_storage(with(R"({"path":"/p"})"))) << number;
    EXPECT_TRUE(parse_event_poll(with(R"({"a":1})"))) << number;
    EXPECT_TRUE(parse_contents_list(with(R"({"path":[]})"))) << number;
    EXPECT_TRUE(parse_contents_number(with(R"({"contentsnumber":1})"))) << number;
    EXPECT_TRUE(parse_content_metadata(with(R"({"a":1})"))) << number;
    EXPECT_TRUE(parse_api_list(with(R"({"g":[{"path":"/ccapi/a","get":true}]})"))) << number;
  }
}

TEST(Parsers, Battery) {
  const auto battery = parse_battery(R"({"name":"  ","level":" ChargeStop ","quality":" good"})");
  // A name of nothing but spaces counts as absent.
  EXPECT_EQ(battery->name, std::nullopt);
  EXPECT_EQ(word_of(battery->level), "chargestop");
  EXPECT_EQ(battery->quality, "good");
  // The number 4 is the value of Full in the enum, but only a word is looked up, so it stays
  // unrecognised, as does a percentage in a string.
  for (const char* reply : {"{}", R"({"level":4})", R"({"level":"85"})"}) {
    EXPECT_EQ(parse_battery(reply)->level, BatteryLevel::Unrecognised);
  }
}

TEST(Parsers, StorageListInAllItsForms) {
  const auto storages = *parse_storage_list(R"({"storagelist":[
      {"path":"/c/sd","maxsize":64000000000,"spacesize":-1,"contentsnumber":12.0,
       "accesscapability":"ReadWrite"},
      {"name":"no path"}, {"path":1,"url":"/ignored"}, null, "/c/card2",
      {"name":"old","url":"http://camera:8080/ccapi/ver100/contents/sd"},
      {"path":"/c/cf/","accesscapability":" readwrite"}]})");
  // Of the seven items three have a usable path: two objects and the bare string. A url does not
  // stand in for a path.
  ASSERT_THAT(storages, SizeIs(3));
  EXPECT_EQ(storages[0].name, "sd");
  EXPECT_EQ(storages[0].maxsize, 64'000'000'000u);
  // Neither -1 nor 12.0 is written as a non-negative integer, so both members are absent while the
  // item itself stays.
  EXPECT_FALSE(storages[0].spacesize || storages[0].contentsnumber);
  EXPECT_TRUE(is_read_write(storages[0]));
  EXPECT_EQ(storages[1].name, "card2");
  EXPECT_FALSE(storages[1].accesscapability || storages[1].maxsize);
  // The path ends in a slash, so nothing is left after the last one to serve as a name.
  EXPECT_EQ(storages[2].name, "");
  EXPECT_FALSE(is_read_write(storages[2]));

  EXPECT_THAT(*parse_storage_list(R"({"storagelist":1,"path":["/c/sd"]})"), SizeIs(1));
  // An empty storagelist is still an array, so the path beside it is not consulted.
  EXPECT_THAT(*parse_storage_list(R"({"storagelist":[],"path":["/c/sd"]})"), IsEmpty());
}

TEST(Parsers, CurrentStorage) {
  // In the second case a name that is not a string gives way to the path. In the third the number
  // is skipped, "/q" is the first usable path, and "sd" is ignored because the path is an array.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"sd","path":"/p"})", "sd /p"},
      {R"({"name":1,"path":"/p"})", "/p /p"},
      {R"({"name":"sd","path":[1,{"path":"/q"},"/r"]})", "/q /q"}};
  for (const auto& [reply, expected] : cases) {
    const auto current = parse_current_storage(reply);
    EXPECT_EQ(current->name + " " + current->path, expected);
  }
}

TEST(Parsers, EventsDropWhatCannotBeRead) {
  auto events = *parse_event_poll(R"({"battery":"low","currentstorage":{},"storage":{},
      "addedcontents":[" /a ","  ",1,"http://camera/ccapi/b"],"deletedcontents":"/c"})");
  // The battery is not an object and the other two are objects without the members they need. Each
  // would be an error as a reply of its own; here they are just absent.
  EXPECT_FALSE(events.battery || events.current_storage || events.storages);
  // Event paths are trimmed, and blank or non-string ones dropped, but a full URL keeps its host
  // at this stage.
  EXPECT_THAT(events.added, ElementsAre("/a", "http://camera/ccapi/b"));
  EXPECT_THAT(events.deleted, IsEmpty());

  for (const char* storage : {R"([{"path":"/p"}])", R"({"storagelist":[{"path":"/p"}]})"}) {
    EXPECT_THAT(parse_event_poll(concat(R"({"storage":)", storage, "}"))->storages.value(),
                SizeIs(1));
  }
}

TEST(Parsers, ContentsListKeepsPathsAsTheyAre) {
  // Unlike event paths, these keep their spaces, and even an empty one stays; only items without a
  // string path are skipped.
  EXPECT_THAT(*parse_contents_list(R"({"path":[" /a","",{"path":"/b"},{"url":"/c"},7]})"),
              ElementsAre(" /a", "", "/b"));
  for (const char* reply : {"{}", R"({"path":"/a"})", R"({"url":["/a"]})"}) {
    EXPECT_EQ(parse_contents_list(reply).error().message, "内容列表返回缺少 path 数组") << reply;
  }
}

TEST(Parsers, OnlyNonNegativeIntegersWithin64BitsAreNumbers) {
  // The two long integers are the largest 64-bit value and the one after it, which must not wrap
  // to 0. What counts is how the number is written: "-0", "1.0" and "1e3" are refused although
  // their values are whole.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"1e400", std::nullopt},
      {std::string(400, '9'), std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {R"("5")", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto metadata = parse_content_metadata(concat(R"({"filesize":)", value, "}"));
    ASSERT_TRUE(metadata) << value;
    EXPECT_EQ(metadata->filesize, expected) << value;
    // The same text goes through two storage members as well, and the item must survive when both
    // are refused.
    const auto storages = parse_storage_list(concat(R"({"path":[{"path":"/p","maxsize":)", value,
                                                    R"(,"contentsnumber":)", value, "}]}"));
    ASSERT_TRUE(storages) << value;
    EXPECT_EQ(storages->at(0).maxsize, expected) << value;
    EXPECT_EQ(storages->at(0).contentsnumber, expected) << value;
  }
}

TEST(Parsers, ContentMetadataTakesEachMemberOnlyInItsOwnForm) {
  // An ordinary literal, not a raw one, so that \xFF becomes a real byte. It is not valid UTF-8
  // and comes out as the replacement character, without failing the reply.
  const auto full = *parse_content_metadata(
      "{\"filesize\":123,\"lastmodifieddate\":\"Mon \xFF\",\"playtime\":7,\"rotate\":\"90\"}");
  EXPECT_EQ(full.filesize, 123u);
  EXPECT_EQ(full.lastmodifieddate, "Mon \uFFFD");
  EXPECT_EQ(full.playtime, 7u);
  EXPECT_EQ(full.rotate, 90);

  const auto other_forms = *parse_content_metadata(
      R"({"filesize":"123","lastmodifieddate":5,"playtime":1.5,"rotate":90,"x":1})");
  // Each value here has the form that another member takes, such as a size in a string or a
  // rotation as a number, and none is converted.
  EXPECT_FALSE(other_forms.filesize || other_forms.lastmodifieddate || other_forms.playtime ||
               other_forms.rotate);
  EXPECT_THAT(parse_content_metadata("").error().message, StartsWith("元数据不是合法 JSON："));
}

TEST(Parsers, RotationIsATextOfAQuarterTurn) {
  const auto rotation = [](const char* value) {
    return parse_content_metadata(concat(R"({"rotate":)", value, "}"))->rotate;
  };
  EXPECT_EQ(rotation(R"(" 270 ")"), 270);
  EXPECT_EQ(rotation(R"("+180")"), 180);
  // 65626 is 65536 + 90, so it would pass for a quarter turn if it were cut to 16 bits before the
  // check. A lone "+" has no digits to read.
  for (const char* value : {"90", R"("-90")", R"("45")", R"("360")", R"("+")", R"("65626")"}) {
    EXPECT_EQ(rotation(value), std::nullopt) << value;
  }
}

TEST(ApiList, FindsTheShortestGetPathBySuffix) {
  const auto list = *parse_api_list(R"({
      "g3":[{"path":"http://c/ccapi/g3/event/polling","get":true},
            {"path":"http://c/ccapi/g1/x","get":true}, {"path":"/ccapi/g3/battery","get":"true"}],
      "g2":[{"url":"/ccapi/g2/event/polling","get":true}, {"url":"/ccapi/g1/x","get":false},
            {"path":"/ccapi/g2/a/currentstorage","get":true}, {"path":"/ccapi/g2/b/storage","get":true}]})");
  // Without the host both polling paths are 23 characters long, and the one from g2 is expected
  // although g3 stands first in the text.
  EXPECT_EQ(find_api_path(list, "event/polling"), "/ccapi/g2/event/polling");
  EXPECT_EQ(find_api_path(list, "storage"), "/ccapi/g2/b/storage");
  EXPECT_EQ(find_api_path(list, "x"), "/ccapi/g1/x");  // the later group's flag wins
  // The flag is the text "true", not the boolean, so the path does not count as one for GET.
  EXPECT_EQ(find_api_path(list, "battery"), std::nullopt);

  const auto other = parse_api_list(R"({"b":[{"path":"http://c:8080/ccapi/g1/x","get":true}],
      "a":[{"url":"/ccapi/g1/x"},{"path":"plain","get":true}], "c":[]})");
  // The groups hold paths whether or not GET is allowed. The host is cut off, "plain" stays whole
  // because it has no API root, and the empty group "c" disappears.
  EXPECT_EQ(other->groups, (std::map<std::string, std::vector<std::string>>{
                               {"a", {"/ccapi/g1/x", "plain"}}, {"b", {"/ccapi/g1/x"}}}));
}

}  // namespace
}  // namespace orvi::ccapi
