/*
 * Exercises contents_number, list_contents_page, list_contents and load_content_info through the
 * dispatcher, against a simulated camera. Some tests read the files of a simulated card, others
 * replace the camera's answers by injected ones to reach sizes and faults that a card would not
 * give. Besides the replies they check which requests were made and what was logged, since several
 * rules are about a request that must not be sent or a failure that must not be logged.
 */
#include "session/commands.h"
#include "testing/camera_test.h"

namespace orvi::session {
namespace {

class Listing : public CameraTest {
 protected:
  Listing() { add_commands(dispatcher, state); }

  void attach_camera_with(int files) {
    camsim::Card card;
    // The sizes differ by file, 1000 for IMG_0 and 1001 for IMG_1, so that a test can tell whose
    // information it got.
    for (int i = 0; i < files; ++i) card.push_back(plain_file(concat("IMG_", i, ".JPG"), 1000 + i));
    attach_camera(card);
  }

  Outcome list_page(int page) {
    return call("list_contents_page", {{"directory", "100CANON"}, {"page", page}});
  }

  const Json folder = {{"directory", "100CANON"}};
};

TEST_F(Listing, CountsAndListsAFolderPageByPageOrWhole) {
  // Two full pages and one of 50. The short third page ends the whole listing, hence three list
  // requests and no fourth.
  attach_camera_with(250);
  EXPECT_EQ(call("contents_number", folder).payload, R"({"contentsNumber":250,"pageNumber":3})");
  const Json all = call("list_contents", folder).json();
  ASSERT_EQ(all.size(), 250u);
  EXPECT_EQ(json_text(all[249]), concat(R"({"path":")", path("IMG_249.JPG"),
                                        R"(","mediaType":"Photo","isDirectory":false,"size":null,)",
                                        R"("lastModified":null})"));
  EXPECT_THAT(camera->requests("kind=list"), SizeIs(3));
  EXPECT_EQ(list_page(3).json(), Json(all.begin() + 200, all.end()));
  // A page within the allowed range but past the folder's end is an empty list, not a failure.
  EXPECT_EQ(list_page(32).payload, "[]");
}

TEST_F(Listing, ListsAFolderOfAllItsShotsAndStopsAtTwoHundredPages) {
  attach_camera();
  Json full = Json::array();
  for (int i = 0; i < 100; ++i) full.push_back(path(concat("IMG_", i, ".JPG")));
  // Page 100 gets `last_size` paths and the other pages 100. With 99 the listing ends there, at 99
  // * 100 + 99 = 9,999 entries; with 100 no page is ever short. The `$` keeps the pattern to that
  // one page.
  const auto pages_of = [&](std::size_t last_size) {
    const Json last(full.begin(), full.begin() + last_size);
    camera->inject(reply_with("kind=list&page=100$", 200, json_text({{"path", last}})));
    camera->inject(reply_with("kind=list", 200, json_text({{"path", full}}), kAlways));
  };

  pages_of(99);
  EXPECT_EQ(call("list_contents", folder).json().size(), 9999u);
  EXPECT_THAT(camera->requests("kind=list"), SizeIs(100));

  // A camera that keeps answering full pages.
  pages_of(100);
  EXPECT_EQ(call("list_contents", folder).failure(),
            "ListFailed: 相机协议错误（HTTP 0）：列举页数超过上限（200 页）");
  // The last permitted page is asked for once, and the listing gives up without trying the next.
  EXPECT_THAT(camera->requests("kind=list&page=200$"), SizeIs(1));
  EXPECT_THAT(camera->requests("kind=list&page=201"), IsEmpty());
  EXPECT_THAT(list_page(200).json(), SizeIs(100));
  for (const int page : {0, 201}) {
    EXPECT_THAT(list_page(page).failure(),
                EndsWith(concat("列举页码越界：", page, "（允许 1..=200）")));
  }
}

TEST_F(Listing, ResolvesTheRootFromStorageAndDirectory) {
  attach_camera();
  // Returns the path that was asked for, without its query. The injected count has no page number,
  // which is read as 0.
  const auto root_of = [&](const char* arguments) {
    camera->inject(reply_with("kind=number", 200, R"({"contentsnumber":5})"));
    EXPECT_EQ(call("contents_number", Json::parse(arguments)).payload,
              R"({"contentsNumber":5,"pageNumber":0})");
    return std::string(split(camera->requests().back().target, "?")[0]);
  };
  // A full path as directory wins over the storage, and loses its outer spaces and slashes.
  EXPECT_EQ(root_of(R"({"storage":"x","directory":" ccapi/v/sd/100/ "})"), "/ccapi/v/sd/100");
  EXPECT_EQ(root_of(R"({"storage":"/ccapi/v/cf/","directory":"/100/"})"), "/ccapi/v/cf/100");
  // The prefix is matched in lower case only, so this is a storage name below the contents
  // endpoint, and the directory "/" adds nothing.
  EXPECT_EQ(root_of(R"({"storage":"CCAPI/x","directory":"/"})"), "/ccapi/ver110/contents/CCAPI/x");
  EXPECT_EQ(root_of("{}"), "/ccapi/ver110/contents/sd");
  // Here the camera names its storage without a full path.
  camera->inject(reply_with("currentstorage", 200, R"({"path":"card2"})"));
  EXPECT_EQ(root_of("{}"), "/ccapi/ver110/contents/card2");
  // A storage selected in the session takes precedence over the camera's current one.
  state.session.lock()->selected_storage = "chosen";
  EXPECT_EQ(root_of(R"({"directory":"100"})"), "/ccapi/ver110/contents/chosen/100");
}

TEST_F(Listing, DecidesTheMediaTypeByExtension) {
  attach_camera();
  // Only the last extension counts, in either case. Under Directory are a dot in an earlier
  // segment, a dot at the end of the name, and a slash at the end of the path.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Photo",
       {"/IMG_0001.jpg", "/a.Cr3", "/a.JPEG", "/a.cr2", "/a.hif", "/a.HEIF", "/a.tif", "/a.TIFF",
        "/a.png"}},
      {"Video", {"/a.MP4", "/a.mov", "/a.M4V"}},
      {"Audio", {"/a.WAV"}},
      {"Other", {"/a.HEIC", "/x.tar.GZ", "/a.AVI"}},
      {"Directory", {"/a.b/100CANON", "/a.", "/a.jpg/"}}};
  for (const auto& [type, listed] : cases) {
    camera->inject(reply_with("kind=list", 200, json_text(Json{{"path", listed}})));
    const Json entries = list_page(1).json();
    ASSERT_EQ(entries.size(), listed.size());
    for (const Json& entry : entries) {
      EXPECT_EQ(entry["mediaType"], type) << entry["path"];
      EXPECT_EQ(entry["isDirectory"], type == "Directory"s) << entry["path"];
    }
  }
}

TEST_F(Listing, ReadsAListingWithAStrayEscapeOrNumberButNotOneNestedWithoutEnd) {
  attach_camera();
  // Half a surrogate pair is not a character and a double cannot hold 1e400, yet neither may cost
  // the user the whole listing. The stray escape is read as U+FFFD.
  camera->inject(
      reply_with("kind=list", 200, R"({"path":["/a/IMG_\ud800.JPG","/a/B.JPG"],"total":1e400})"));
  const Json entries = list_page(1).json();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["path"], "/a/IMG_\uFFFD.JPG");
  EXPECT_EQ(entries[1]["path"], "/a/B.JPG");

  // A million open brackets have to end at the depth limit, with an ordinary failure.
  camera->inject(reply_with("kind=list", 200, std::string(1'000'000, '[')));
  EXPECT_EQ(
      list_page(1).failure(),
      "ListFailed: 相机协议错误（HTTP 0）：内容列表返回非法 JSON：nested deeper than 64 levels");
}

TEST_F(Listing, AWholeListingHoldsNoMoreEntriesThanOneReplyMayNorMoreText) {
  attach_camera();
  // Every page full, of many entries or of long paths.
  std::string empty_paths = R"({"path":[)";
  // With the last one added below, a page holds 250,001 paths, so two pages make 500,002 and pass
  // the limit of 500,000. Being empty, the paths add nothing to the byte count.
  for (int i = 0; i < 250'000; ++i) empty_paths += R"("",)";
  camera->inject(reply_with("kind=list", 200, empty_paths + R"(""]})", 2));
  EXPECT_EQ(call("list_contents", folder).failure(),
            "ListFailed: 相机协议错误（HTTP 0）：列举条目超过上限（500000 条）");
  EXPECT_THAT(camera->requests("kind=list"), SizeIs(2));

  Json long_paths = Json::array();
  // Some 12 MB a page: the third page passes 32 MiB with only 300 entries, far from the limit on
  // their number.
  for (int i = 0; i < 100; ++i) long_paths.push_back(path(concat(i, std::string(120'000, 'x'))));
  camera->inject(reply_with("kind=list", 200, json_text({{"path", long_paths}}), kAlways));
  EXPECT_EQ(call("list_contents", folder).failure(),
            "ListFailed: 相机协议错误（HTTP 0）：列举内容超过上限（32 MiB）");
  EXPECT_THAT(camera->requests("kind=list"), SizeIs(2 + 3));
}

TEST_F(Listing, ALongListingComesGzippedAndReadsTheSame) {
  attach_camera();
  Json paths = Json::array();
  // Counted with 100 bytes around each, 40,000 paths come to 4,000,000, and their own text lifts
  // the estimate over the 4 MiB from which a reply is gzipped.
  for (int i = 0; i < 40'000; ++i) paths.push_back(path(concat("IMG_", i, ".CR3")));
  camera->inject(reply_with("kind=list", 200, json_text({{"path", paths}}), kAlways));
  const Outcome page = list_page(1);
  EXPECT_TRUE(page.is_gzipped);
  const Json entries = page.json();
  ASSERT_EQ(entries.size(), 40'000u);
  EXPECT_EQ(entries[39'999]["path"], paths[39'999]);
  EXPECT_EQ(entries[39'999]["mediaType"], "Photo");
}

TEST_F(Listing, TellsARemovedCardFromOtherFailures) {
  attach_camera_with(1);
  const auto failure_of = [&](const Json& arguments) {
    return call("list_contents", arguments).failure();
  };
  // The folder is not found and the camera's storages do not include "gone", so the card is taken
  // as removed.
  EXPECT_THAT(failure_of({{"storage", "gone"}}), StartsWith("UnknownStorage: 读不到相机上的内容"));
  EXPECT_THAT(log.text(), HasSubstr("列举失败 op=\"list_all\" kind=UnknownStorage error="));
  // A missing folder on a card that is still there remains a plain failure.
  EXPECT_THAT(failure_of({{"directory", "999CANON"}}), StartsWith("ListFailed"));
  // One busy answer is enough, as the question about the storages is not repeated. In doubt the
  // card counts as present.
  camera->inject(busy("devicestatus/storage"));
  EXPECT_THAT(failure_of({{"storage", "gone"}}), StartsWith("ListFailed"));
  // The listing itself is repeated after a busy answer, so it takes two of them to make it fail.
  camera->inject(busy("kind=list", 2));
  EXPECT_EQ(failure_of(folder), "ListFailed: 相机暂时不可用：Device busy");
  camera->set_online(false);
  EXPECT_THAT(failure_of(folder), StartsWith("ConnectionFailed"));
}

TEST_F(Listing, AHostilePathNeverReachesTheCamera) {
  attach_camera_with(1);
  // Line breaks, a query and a control character, given as a storage name or within a full
  // directory path. Both ways end in the same check of the joined path.
  const Json folders[] = {{{"storage", "sd HTTP/1.1\r\n\r\nDELETE /x"}},
                          {{"storage", "sd?kind=main"}},
                          {{"directory", "/ccapi/ver110/contents/sd/100CANON?x"}},
                          {{"directory", "ccapi/ver110/contents/sd/\u0007"}}};
  for (const Json& folder : folders) {
    EXPECT_EQ(call("contents_number", folder).failure(),
              "ListFailed: 相机协议错误（HTTP 0）：路径不合法，未向相机发送请求")
        << folder;
  }
  EXPECT_NE(call("get_thumbnail", {{"path", "@evil/x"}}).failure(), "");

  // In a batch, a refused path costs only its own item, which keeps its place with null values.
  const Json asked = {{"paths", {"@evil/x", path("IMG_0.JPG") + "?kind=main", path("IMG_0.JPG")}}};
  const Json items = call("load_content_info", asked).json();
  EXPECT_EQ(items[0]["size"], nullptr);
  EXPECT_EQ(items[1]["size"], nullptr);
  EXPECT_EQ(items[2]["size"], 1000);
  EXPECT_THAT(camera->requests(), SizeIs(2));  // the capability list and one information
  // Paths refused while the root is resolved do not get as far as classify_listing_error, which
  // writes this line.
  EXPECT_THAT(log.text(), Not(HasSubstr("列举失败")));
}

TEST_F(Listing, TheCountMustBeAPlainNumber) {
  attach_camera();
  // A page number of -1 is read as 0, but the count itself has to be an integer: neither "250" in
  // quotes nor 2.0 will do. Text after the JSON makes the whole reply invalid.
  const std::pair<const char*, const char*> replies[] = {
      {R"({"contentsnumber":250,"pagenumber":-1})", R"({"contentsNumber":250,"pageNumber":0})"},
      {R"({"contentsnumber":"250","pagenumber":3})", "条目数返回缺少 contentsnumber"},
      {R"({"contentsnumber":2.0})", "条目数返回缺少 contentsnumber"},
      {"[250]", "条目数返回缺少 contentsnumber"},
      {R"({"contentsnumber":250} x)", "条目数返回非法 JSON："}};
  for (const auto& [reply, expected] : replies) {
    camera->inject(reply_with("kind=number", 200, reply));
    const Outcome count = call("contents_number");
    EXPECT_THAT(count.failure().empty() ? count.payload : count.failure(), HasSubstr(expected))
        << reply;
  }
}

TEST_F(Listing, ARootThatNeedsAnUnlistedEndpointFails) {
  attach_camera();
  const auto only = [&](const char* endpoints) {
    // Without this the capability list fetched earlier would be used again and the injected one
    // never read.
    shell::clear_capability_cache(state);
    camera->inject(reply_with("/ccapi$", 200, endpoints));
  };
  // A storage name has to be joined to the contents endpoint, whereas a full path gets by without
  // it.
  only(R"({"v":[{"path":"/ccapi/ver110/devicestatus/currentstorage","get":true}]})");
  EXPECT_EQ(call("contents_number", {{"storage", "sd"}}).failure(),
            "ListFailed: 相机协议错误（HTTP 0）：相机未公布 contents 端点");
  EXPECT_EQ(call("contents_number", {{"storage", "/ccapi/ver110/contents/sd"}}).failure(), "");
  // With neither storage nor directory the camera has to be asked for its current storage; a full
  // directory path avoids the question.
  only(R"({"v":[{"path":"/ccapi/ver110/contents","get":true}]})");
  EXPECT_EQ(call("contents_number").failure(),
            "ListFailed: 相机协议错误（HTTP 0）：相机未公布 currentstorage 端点，无法确定当前介质");
  EXPECT_EQ(call("contents_number", {{"directory", "/ccapi/ver110/contents/sd"}}).failure(), "");
  EXPECT_THAT(log.text(), Not(HasSubstr("列举失败")));
}

TEST_F(Listing, ContentInformationHasAnItemForEveryPath) {
  attach_camera_with(2);
  // A size sent as a string is not taken as one, hence the null below, while the play time is
  // kept. The rotation of 90 goes into the cache and is where the cases further down start from.
  camera->inject(
      reply_with("IMG_1.JPG", 200,
                 R"({"filesize":"7","lastmodifieddate":"then","playtime":3,"rotate":"90"})"));
  const Json items =
      call("load_content_info", {{"paths", paths({"IMG_0.JPG", "IMG_1.JPG", "NONE.JPG"})}}).json();
  EXPECT_EQ(items[0]["size"], 1000);
  EXPECT_THAT(json_text(items[1]),
              EndsWith(R"(1.JPG","size":null,"lastModified":"then","playtime":3})"));
  // A file that is not on the card still gets its item.
  EXPECT_THAT(json_text(items[2]), EndsWith(R"("size":null,"lastModified":null,"playtime":null})"));

  // The order matters, as the cases share one cache entry: 45 is not accepted and a missing value
  // changes nothing, so 90 stays until 180 replaces it.
  const std::pair<const char*, std::int16_t> rotations[] = {
      {R"({"rotate":"45"})", 90}, {"{}", 90}, {R"({"rotate":"180"})", 180}};
  for (const auto& [reply, kept] : rotations) {
    camera->inject(reply_with("IMG_1.JPG", 200, reply));
    call("load_content_info", {{"paths", paths({"IMG_1.JPG"})}});
    EXPECT_EQ(state.rotation_cache.copy().at(path("IMG_1.JPG")), kept) << reply;
  }
}

TEST_F(Listing, ContentInformationFailsOnlyWhenTheCameraIsLostForEveryPath) {
  attach_camera_with(2);
  const Json both = {{"paths", paths({"IMG_0.JPG", "IMG_1.JPG"})}};
  // One broken reply does not end the batch; the second path is still read.
  camera->inject({.cut_after = 1});
  EXPECT_EQ(call("load_content_info", both).json()[1]["size"], 1001);
  camera->set_online(false);
  EXPECT_THAT(call("load_content_info", both).failure(), StartsWith("ConnectionFailed"));
}

TEST_F(Listing, ContentInformationEndsAtAPathTheCameraStaysBusyFor) {
  attach_camera_with(3);
  const Json three = {{"paths", paths({"IMG_0.JPG", "IMG_1.JPG", "IMG_2.JPG"})}};
  // Two busy answers use up the attempts for this path. The item before it is returned, and the
  // path after it is never asked for.
  camera->inject(busy("IMG_1.JPG", 2));
  const Json items = call("load_content_info", three).json();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["size"], 1000);
  EXPECT_THAT(camera->requests("IMG_2.JPG"), IsEmpty());
  // Busy from the first path on, there is no item to return, so the command itself fails.
  camera->inject(busy("IMG_0.JPG", 2));
  EXPECT_EQ(call("load_content_info", three).failure(), "DeviceBusy: 相机暂时不可用：Device busy");
}

}  // namespace
}  // namespace orvi::session
