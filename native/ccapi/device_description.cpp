/*
 * Fetches a camera's device description and reads its identity and access URL from the XML.
 * describe_device gets the body under a size cap, parse_device_description runs it through an
 * Expat parser that gathers element texts by name, and the result is accepted only when its access
 * URL names the host that the description came from.
 */
#include "ccapi/device_description.h"

#include <expat.h>

#include <map>

#include "base/owned.h"
#include "base/text.h"
#include "ccapi/client.h"

namespace orvi::ccapi {
namespace {

constexpr std::size_t kLongestDescription = 1024 * 1024;
// Expat puts this between the namespace and the local name, so "urn:x\nUDN" is cut to "UDN" and
// the prefix used in the document does not matter.
constexpr char kNamespaceSeparator = '\n';

// The text that opens the first element of each local name.
class Document {
 public:
  // The description of the fault, if there is one.
  std::optional<std::string> read(std::string_view xml) {
    const Owned<XML_ParserStruct, XML_ParserFree> parser(
        XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
    if (!parser) throw std::bad_alloc();
    // Borrowed for the handlers, and valid only while this call runs.
    parser_ = parser.get();
    install_handlers();
    // The whole document is passed as the final piece, so an element left open is an error too.
    if (XML_Parse(parser_, xml.data(), xml.size(), XML_TRUE) == XML_STATUS_OK) return std::nullopt;
    const XML_Error error = XML_GetErrorCode(parser_);
    // Only the doctype handler stops the parser, so an abort can have no other cause.
    return error == XML_ERROR_ABORTED ? "a document type declaration is not allowed"
                                      : XML_ErrorString(error);
  }

  // Trimmed; absent when nothing is left.
  std::optional<std::string> xml_child_text(const std::string& name) const {
    const auto found = texts_.find(name);
    if (found == texts_.end() || trim(found->second).empty()) return std::nullopt;
    return std::string(trim(found->second));
  }

 private:
  static Document& self(void* data) { return *static_cast<Document*>(data); }

  // The three handlers it serves differ in their further parameters, which the pack absorbs. Text
  // after a child element or a comment is dropped: `<a>x<b/>y</a>` gives "x" for a.
  template <class... Ignored>
  static void end_text(void* data, Ignored...) {
    self(data).open_text_ = nullptr;
  }

  void install_handlers() {
    XML_SetUserData(parser_, this);
    XML_SetStartElementHandler(parser_, [](void* data, const char* name, const char**) {
      // A repeated name opens nothing, so its text cannot alter the first. The pointer stays valid
      // while names are added, because map entries do not move.
      const auto [entry, is_first] =
          self(data).texts_.try_emplace(std::string(after_last(name, kNamespaceSeparator)));
      self(data).open_text_ = is_first ? &entry->second : nullptr;
    });
    XML_SetCharacterDataHandler(parser_, [](void* data, const char* text, int size) {
      // Expat may deliver one text in several calls, hence the append.
      if (self(data).open_text_) self(data).open_text_->append(text, size);
    });
    XML_SetEndElementHandler(parser_, end_text);
    XML_SetCommentHandler(parser_, end_text);
    XML_SetProcessingInstructionHandler(parser_, end_text);
    XML_SetStartDoctypeDeclHandler(parser_,
                                   [](void* data, const char*, const char*, const char*, int) {
                                     XML_StopParser(self(data).parser_, XML_FALSE);
                                   });
  }

  XML_Parser parser_ = nullptr;
  std::map<std::string, std::string> texts_;
  std::string* open_text_ = nullptr;
};

// Ports and paths may differ. The hosts are compared as written, without a look-up, so a name and
// its address do not match; a URL that cannot be parsed matches nothing.
bool is_same_host(std::string_view a, std::string_view b) {
  const auto first = parse_http_url(a);
  const auto second = parse_http_url(b);
  return first && second && first->origin.host == second->origin.host;
}

}  // namespace

CameraResult<DiscoveredCamera> parse_device_description(std::string_view xml) {
  Document document;
  // Bytes that are not UTF-8 are replaced first, so a stray one in a name does not spoil the whole
  // description.
  if (const auto fault = document.read(lossy_text(xml))) {
    return discovery_error("设备描述 XML 非法：" + *fault);
  }
  const auto udn = document.xml_child_text("UDN");
  if (!udn) return discovery_error("设备描述缺少 UDN");
  const auto access_url = document.xml_child_text("X_accessURL");
  if (!access_url) return discovery_error("设备描述缺少 X_accessURL");
  // Only the UDN and the access URL are required. A missing name, model or serial number becomes
  // empty, a missing nickname stays absent, and a missing X_onService counts as false.
  return DiscoveredCamera{.udn = *udn,
                          .friendly_name = document.xml_child_text("friendlyName").value_or(""),
                          .model_name = document.xml_child_text("modelName").value_or(""),
                          .serial_number = document.xml_child_text("serialNumber").value_or(""),
                          .access_url = *access_url,
                          .nickname = document.xml_child_text("X_deviceNickname"),
                          .on_service = document.xml_child_text("X_onService") == "1"};
}

Task<CameraResult<DiscoveredCamera>> describe_device(const std::string& location,
                                                     CancellationToken token) {
  auto client = build_camera_client(location);
  if (!client) co_return client.error();
  client->body_cap = kLongestDescription;
  // The location is already the address of the document, so no path is added to it.
  auto camera = co_await get_parsed(*client, "", parse_device_description, token);
  if (camera && !is_same_host(camera->access_url, location)) {
    co_return discovery_error("设备描述的 X_accessURL 指向另一台主机");
  }
  co_return std::move(camera);
}

}  // namespace orvi::ccapi
