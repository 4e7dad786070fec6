/*
 * Turns a command into a call whose answer arrives through a future, and unpacks what comes back.
 * A call carries a reply that fulfils a promise; the test holds the matching future and reads the
 * outcome as JSON or as failure text. Channel messages are recorded separately and can be polled
 * while the command still runs.
 */
#include "testing/command_harness.h"

#include <zlib.h>

namespace orvi {

std::string gunzipped(std::string_view bytes) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper.
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string text;
  char piece[65536];
  // Runs until Z_STREAM_END. Empty or cut-off input gives Z_BUF_ERROR instead, which throws rather
  // than returning partial text.
  for (int status = Z_OK; status == Z_OK;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    status = inflate(&stream, Z_NO_FLUSH);
    text.append(piece, sizeof piece - stream.avail_out);
    if (status != Z_OK && status != Z_STREAM_END) throw std::runtime_error("not gzip");
  }
  inflateEnd(&stream);
  return text;
}

Json Outcome::json() const {
  if (kind != Kind::Value) throw std::runtime_error("the call failed: " + failure());
  return Json::parse(is_gzipped ? gunzipped(payload) : payload);
}

std::string Outcome::failure() const {
  if (kind != Kind::Error) return "";
  const Json error = Json::parse(payload);
  if (error.is_string()) return error;
  return concat(error["kind"].get<std::string>(), ": ", error["message"].get<std::string>());
}

std::vector<std::string> RecordingChannel::events() {
  std::vector<std::string> names;
  for (const Json& message : messages()) names.push_back(message["event"]);
  return names;
}

std::vector<Json> RecordingChannel::data_of(const std::string& event) {
  std::vector<Json> data;
  for (const Json& message : messages()) {
    if (message["event"] == event) data.push_back(message["data"]);
  }
  return data;
}

// nth counts from 1 and must not be 0: for 2 it waits until two such events exist, then returns
// index 1.
Json RecordingChannel::wait_for(const std::string& event, std::size_t nth) {
  wait_until([&] { return data_of(event).size() >= nth; });
  return data_of(event)[nth - 1];
}

std::pair<shell::Call, std::future<Outcome>> make_call(const std::string& command,
                                                       const Json& arguments,
                                                       shell::ChannelHandle channel) {
  // Shared so that the promise outlives this function inside the reply. It can be set once; a
  // second answer would make set_value throw.
  const auto promise = std::make_shared<std::promise<Outcome>>();
  Reply reply([promise](Answer answer) { promise->set_value({std::move(answer)}); });
  shell::Call call{command, JsonInput::parse(json_text(arguments)), {}, std::move(reply)};
  if (channel) call.channels["onEvent"] = std::move(channel);
  return {std::move(call), promise->get_future()};
}

std::future<Outcome> CommandTest::begin_call(const std::string& command, const Json& arguments,
                                             shell::ChannelHandle channel) {
  auto [call, outcome] = make_call(command, arguments, std::move(channel));
  dispatcher.dispatch_command(std::move(call));
  // A structured binding is not moved implicitly on return, and a future cannot be copied.
  return std::move(outcome);
}

}  // namespace orvi
