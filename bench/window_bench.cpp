// What large folders cost through the real program in its window: the release build on a simulated
// camera, driven through WebKitWebDriver as the end-to-end tests drive it, with the memory of the
// program's own process and of its web process read from /proc. Run it under a display, such as
// xvfb-run; with --quick it runs one case of each kind, once; with --in-and-out only the folder
// browsed in and out.
//
// The goals: a reply within the 16 MiB cap costs the program at most 256 MiB above its baseline,
// and 3 s later it is back within 32 MiB of it; four such replies at once stay under 512 MiB in
// all; a folder that passes the listing's bound fails with its limit text, by list_contents and
// by the page's page-by-page road, and the web process stays under 1 GiB meanwhile; ten replies
// within the cap one after another keep the web process under 1 GiB, and 3 s after the last it is
// back within 64 MiB of where it was after the first; going in and out of a folder of one such
// reply in the window does the same, and the folder entered again shows again.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "base/text.h"
#include "bench/harness.h"

namespace orvi::bench {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCap = 16 * kMiB;  // of a camera's reply that is read whole
constexpr auto kSettle = std::chrono::seconds(3);
const char* const kFolderQuery = "100CANON?kind=";

// A folder's listing reply of paths of `size` bytes, as many as fit in `bytes`, and at most `most`.
std::string listing_of(std::size_t size, std::size_t bytes, std::size_t most = SIZE_MAX) {
  const std::string prefix = "/ccapi/ver110/contents/sd/100CANON/";
  std::string text = R"({"path":[)";
  char number[24];
  for (std::size_t i = 0; i < most && text.size() + size + 4 < bytes; ++i) {
    std::snprintf(number, sizeof number, "%09zu", i);
    std::string path = prefix + number;
    path.resize(size - 4, 'x');
    text += concat(i == 0 ? "\"" : ",\"", path, ".JPG\"");
  }
  return text + "]}";
}

// The resident and the peak size of a process, in MiB; the peak counts from the last reset.
struct Memory {
  double resident = 0;
  double peak = 0;
};

Memory memory_of(pid_t pid) {
  std::ifstream status(concat("/proc/", pid, "/status"));
  Memory memory;
  for (std::string line; std::getline(status, line);) {
    double kib;
    if (std::sscanf(line.c_str(), "VmRSS: %lf", &kib) == 1) memory.resident = kib / 1024;
    if (std::sscanf(line.c_str(), "VmHWM: %lf", &kib) == 1) memory.peak = kib / 1024;
  }
  return memory;
}

void reset_peak(pid_t pid) {
  std::ofstream(concat("/proc/", pid, "/clear_refs")) << "5";
}

// A process below `ancestor` whose command name begins with `name`; 0 when there is none. The
// engine may start its processes inside a sandbox, which makes them grandchildren.
pid_t descendant_named(pid_t ancestor, std::string_view name) {
  struct Process {
    pid_t parent;
    std::string command;
  };
  std::map<pid_t, Process> processes;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto pid = parse_unsigned(entry.path().filename().string());
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!pid || !std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int parent = 0;
    std::sscanf(line.c_str() + close + 1, " %*c %d", &parent);
    processes[pid_t(*pid)] = {parent, line.substr(open + 1, close - open - 1)};
  }
  for (const auto& [pid, process] : processes) {
    if (!process.command.starts_with(name)) continue;
    for (pid_t above = process.parent; above > 1 && processes.contains(above);
         above = processes[above].parent) {
      if (above == ancestor) return pid;
    }
  }
  return 0;
}

// A process that leads a group of its own, which ends with it.
class Child {
 public:
  Child(const Command& command, const std::map<std::string, std::string>& settings) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const auto& [name, value] : settings) environment.push_back(concat(name, "=", value));
    std::vector<char*> argv, envp;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failure =
        posix_spawnp(&pid_, argv[0], nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) throw std::runtime_error(concat("cannot start ", command[0]));
  }
  ~Child() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = 0;
};

std::uint16_t free_port() {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// The program in its window, started by the driver on the simulated camera.
class Window {
 public:
  explicit Window(const std::string& camera_url, const fs::path& program)
      : folder_(fs::temp_directory_path() / concat("orvi-window-bench-", ::getpid())),
        port_(free_port()) {
    fs::create_directories(folder_);
    const fs::path launcher = folder_ / "launch";
    std::ofstream(launcher) << "#!/bin/sh\necho $$ > '" << (folder_ / "pid").string() << "'\nexec '"
                            << program.string() << "' \"$@\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    driver_.emplace(Command{"WebKitWebDriver", concat("--port=", port_)},
                    std::map<std::string, std::string>{{"ORVI_CAMERA_URL", camera_url},
                                                       {"ORVI_LOG", "warn"},
                                                       {"XDG_DATA_HOME", folder_.string()},
                                                       {"NO_AT_BRIDGE", "1"}});
    const Json browser = {{"binary", launcher.string()}, {"args", {"--automation"}}};
    const Json capabilities = {{"alwaysMatch", {{"webkitgtk:browserOptions", browser}}}};
    JsonInput session;
    for (int attempt = 0; session.is_null(); ++attempt) {
      try {
        session = request(http::verb::post, "/session", {{"capabilities", capabilities}});
      } catch (const std::exception&) {
        if (attempt == 100) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    session_ = "/session/" + session["sessionId"].get<std::string>();
    request(http::verb::post, session_ + "/timeouts", {{"script", 600'000}});
    std::ifstream(folder_ / "pid") >> program_;
    for (int attempt = 0; !has_loaded(); ++attempt) {
      if (attempt == 300) throw std::runtime_error("the page did not load");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    web_process_ = descendant_named(program_, "WebKitWebProces");
    if (!web_process_) throw std::runtime_error("no web process");
  }
  ~Window() {
    driver_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs the body of an async function in the page, with `host` the bridge; answers its value.
  JsonInput run(const std::string& body) {
    const std::string script = concat(
        "const done = arguments[arguments.length - 1], host = window.__ORVI_HOST__;"
        "(async () => {",
        body,
        "})().then((value) => done({ value }), (error) => done({ error: String(error?.message ?? "
        "error) }));");
    JsonInput outcome = request(http::verb::post, session_ + "/execute/async",
                                {{"script", script}, {"args", Json::array()}});
    if (outcome.contains("error")) throw std::runtime_error(outcome["error"].get<std::string>());
    return outcome["value"];
  }

  bool has_loaded() {
    try {
      return run("return document.querySelector('h1') !== null") == true;
    } catch (const std::exception&) {
      return false;
    }
  }

  pid_t program() const { return program_; }
  pid_t web_process() const { return web_process_; }

 private:
  JsonInput request(http::verb verb, const std::string& target, const Json& body) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> message(verb, target, 11);
    message.set(http::field::host, "127.0.0.1");
    message.set(http::field::content_type, "application/json");
    message.body() = json_text(body);
    message.prepare_payload();
    http::write(stream, message);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    JsonInput value = JsonInput::parse(response.body())["value"];
    if (response.result() != http::status::ok) {
      throw std::runtime_error(concat(target, ": ", response.body()));
    }
    return value;
  }

  fs::path folder_;
  std::uint16_t port_;
  std::optional<Child> driver_;
  std::string session_;
  pid_t program_ = 0;
  pid_t web_process_ = 0;
};

struct Figures {
  double baseline;  // MiB
  double peak;      // MiB above the baseline
  double settled;   // MiB above the baseline, kSettle after the answer
  double web_peak;
  std::string outcome;
};

// Runs `body` in the page and measures both processes around it.
Figures measure(Window& window, const std::string& body) {
  std::this_thread::sleep_for(kSettle);
  const Memory before = memory_of(window.program());
  const Memory web_before = memory_of(window.web_process());
  reset_peak(window.program());
  reset_peak(window.web_process());
  const JsonInput outcome = window.run(body);
  const double peak = memory_of(window.program()).peak - before.resident;
  const double web_peak = memory_of(window.web_process()).peak - web_before.resident;
  std::this_thread::sleep_for(kSettle);
  const double settled = memory_of(window.program()).resident - before.resident;
  return {before.resident, peak, settled, web_peak,
          outcome.is_string() ? outcome.get<std::string>() : ""};
}

// Calls the command `times` at once; answers what the last answer was.
std::string calls(int times, const std::string& command, const std::string& arguments) {
  return concat("const answers = await Promise.all(Array.from({ length: ", times,
                " }, () => host.invoke('", command, "', ", arguments,
                ").then((entries) => `answered ${entries.length} entries`, (failure) => "
                "failure.message)));"
                "return answers.at(-1);");
}

const std::string kPage = "{ directory: '100CANON', page: 1 }";
const std::string kFolder = "{ directory: '100CANON' }";

// With `in_all`, the goal is the peak's total, else its rise above the baseline.
bool print_case(const char* name, const Figures& figures, double goal, bool in_all = false) {
  const double total = figures.baseline + figures.peak;
  const bool settles = !in_all;
  const bool kept = (in_all ? total : figures.peak) <= goal && (!settles || figures.settled <= 32);
  std::printf(
      "  %-14s program %5.0f MiB, peak %+6.1f MiB (%4.0f MiB in all), after %llds %+5.1f "
      "MiB; web process peak %+6.1f MiB  %s  [%s]\n",
      name, figures.baseline, figures.peak, total, static_cast<long long>(kSettle.count()),
      figures.settled, figures.web_peak, figures.outcome.c_str(),
      kept ? "goal met" : "goal missed");
  std::fflush(stdout);
  return kept;
}

struct Connected {
  camsim::Simulator camera;
  Window window;

  explicit Connected(const fs::path& program)
      : camera(camsim::load_card("tiny")), window(camera.access_url(), program) {}

  void connect() {
    window.run(
        "const [camera] = await host.invoke('discover_cameras');"
        "await host.invoke('connect_camera', { udn: camera.udn });");
  }

  void serve_pages(std::string page) {
    camera.inject(
        camsim::reply_with(concat(kFolderQuery, "list"), 200, std::move(page), camsim::kAlways));
  }
};

// Replies within the cap: one, then four at once.
bool replies(const fs::path& program, bool quick) {
  struct Shape {
    const char* name;
    std::function<std::string()> page;
  };
  const std::vector<Shape> shapes = {
      {"valid listing of 16 MiB", [] { return listing_of(45, kCap - 100); }},
      {"listing of 499,990 paths of 27 bytes", [] { return listing_of(27, kCap, 499'990); }},
  };
  bool kept = true;
  for (const Shape& shape : shapes) {
    Connected session(program);
    session.connect();
    session.serve_pages(shape.page());
    std::printf("%s, by list_contents_page\n", shape.name);
    kept &= print_case("one", measure(session.window, calls(1, "list_contents_page", kPage)), 256);
    if (quick) return kept;
    const Figures four = measure(session.window, calls(4, "list_contents_page", kPage));
    kept &= print_case("four at once", four, 512, true);
  }
  return kept;
}

// Clicks the first element that `selector` finds with the text `name`, trying for a while.
void open(Window& window, const std::string& selector, const std::string& name) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    const std::string found = concat("const found = [...document.querySelectorAll(\"", selector,
                                     "\")].find((element) => element.textContent.trim() === '",
                                     name, "'); found?.click(); return found !== undefined;");
    if (window.run(found) == true) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error(concat("no ", name, " to open"));
}

// The web process keeps what a reply left until its memory is reclaimed: one reply after another,
// it would grow past what one reply costs.
bool replies_one_after_another(const fs::path& program, int times) {
  Connected session(program);
  session.connect();
  session.serve_pages(listing_of(45, kCap - 100));
  Window& window = session.window;
  std::printf("%d listings of 16 MiB one after another, by list_contents_page\n", times);
  std::this_thread::sleep_for(kSettle);
  reset_peak(window.web_process());
  std::printf("  the web process before %.0f MiB; %llds after each:",
              memory_of(window.web_process()).resident, static_cast<long long>(kSettle.count()));
  double after_first = 0, settled = 0;
  std::string outcome;
  for (int reply = 0; reply < times; ++reply) {
    outcome = window.run(calls(1, "list_contents_page", kPage)).get<std::string>();
    std::this_thread::sleep_for(kSettle);
    settled = memory_of(window.web_process()).resident;
    if (reply == 0) after_first = settled;
    std::printf(" %.0f", settled);
    std::fflush(stdout);
  }
  const double peak = memory_of(window.web_process()).peak;
  const bool kept = peak < 1024 && settled - after_first <= 64;
  std::printf(
      " MiB\n  the web process at most %.0f MiB in all, %+.0f MiB after the last from "
      "after the first  %s  [%s]\n",
      peak, settled - after_first, outcome.c_str(), kept ? "goal met" : "goal missed");
  std::fflush(stdout);
  return kept;
}

// A camera that answers 200 full pages of 16 MiB, each of 80,000 paths.
std::string endless_page() {
  return listing_of(200, kCap - 100);
}

bool folder_by_command(const fs::path& program) {
  Connected session(program);
  session.connect();
  session.serve_pages(endless_page());
  std::printf("a folder of 200 pages of 16 MiB, by list_contents\n");
  const Figures figures = measure(session.window, calls(1, "list_contents", kFolder));
  const bool failed = contains(figures.outcome, "列举内容超过上限");
  return print_case("whole", figures, 256) && failed;
}

// Browses the same folder as a user would, with the page listing it page by page.
bool folder_by_page(const fs::path& program) {
  Connected session(program);
  session.camera.inject(camsim::reply_with(concat(kFolderQuery, "number"), 200,
                                           R"({"contentsnumber":16000000,"pagenumber":200})",
                                           camsim::kAlways));
  session.serve_pages(endless_page());
  Window& window = session.window;
  std::printf("the same folder, browsed in the window\n");
  open(window, "button", "连接");
  open(window, ".folder-tile .tile-name", "存储卡 1");
  std::this_thread::sleep_for(kSettle);
  const Memory before = memory_of(window.program());
  const Memory web_before = memory_of(window.web_process());
  reset_peak(window.program());
  reset_peak(window.web_process());
  open(window, ".folder-tile .tile-name", "100CANON");

  // Until the camera has been asked for nothing more for a while, or for every page.
  const auto listed = [&] { return session.camera.requests(concat(kFolderQuery, "list")); };
  std::size_t asked = 0;
  for (auto quiet_since = Clock::now(); Clock::now() - quiet_since < std::chrono::seconds(10);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (const std::size_t now = listed().size(); now != asked) {
      asked = now;
      quiet_since = Clock::now();
    }
  }
  const Figures figures{before.resident, memory_of(window.program()).peak - before.resident,
                        memory_of(window.program()).resident - before.resident,
                        memory_of(window.web_process()).peak - web_before.resident,
                        concat(asked, " pages asked")};
  const bool kept = print_case("page by page", figures, 256);
  const double web_peak = memory_of(window.web_process()).peak;
  std::printf("  the web process at most %.0f MiB in all  [%s]\n", web_peak,
              web_peak < 1024 ? "goal met" : "goal missed");
  return kept && web_peak < 1024 && asked < 200;
}

// Waits until the shown folder's tiles are drawn, the skeleton gone; answers the seconds it took.
double until_shown(Window& window, const char* tiles) {
  const auto began = Clock::now();
  const std::string shown = concat(
      "return document.querySelector('.browse-skeleton') === null && "
      "document.querySelector('",
      tiles, "') !== null;");
  while (window.run(shown) != true) {
    if (Clock::now() - began > std::chrono::seconds(120))
      throw std::runtime_error(concat("no ", tiles, " drawn within 120 s"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::chrono::duration<double>(Clock::now() - began).count();
}

// In and out of a folder of one 16 MiB page, as a user browses: the card, the folder, back to the
// camera's top level. What the page held for the folder has to go when it leaves, and the folder,
// entered again from its cached listing, has to show again.
bool folder_in_and_out(const fs::path& program, int times) {
  Connected session(program);
  session.camera.inject(camsim::reply_with(concat(kFolderQuery, "number"), 200,
                                           R"({"contentsnumber":349523,"pagenumber":1})",
                                           camsim::kAlways));
  session.serve_pages(listing_of(45, kCap - 100));
  Window& window = session.window;
  std::printf("%d times into a folder of 349,523 entries (16 MiB) and out, in the window\n", times);
  open(window, "button", "连接");
  until_shown(window, ".folder-tile");
  std::this_thread::sleep_for(kSettle);
  reset_peak(window.web_process());
  std::printf("  the web process before %.0f MiB; shown, and %llds after going back:",
              memory_of(window.web_process()).resident, static_cast<long long>(kSettle.count()));
  double after_first = 0, settled = 0, slowest = 0;
  for (int turn = 0; turn < times; ++turn) {
    open(window, ".folder-tile .tile-name", "存储卡 1");
    until_shown(window, ".folder-tile");
    open(window, ".folder-tile .tile-name", "100CANON");
    slowest = std::max(slowest, until_shown(window, ".photo-tile"));
    const double shown = memory_of(window.web_process()).resident;
    window.run("document.querySelector('.breadcrumb .crumb-root')?.click(); return true;");
    until_shown(window, ".folder-tile");
    std::this_thread::sleep_for(kSettle);
    settled = memory_of(window.web_process()).resident;
    if (turn == 0) after_first = settled;
    std::printf(" %.0f/%.0f", shown, settled);
    std::fflush(stdout);
  }
  const double peak = memory_of(window.web_process()).peak;
  const bool kept = peak < 1024 && settled - after_first <= 64;
  std::printf(
      " MiB\n  the web process at most %.0f MiB in all, %+.0f MiB after the last exit from "
      "after the first; shown again within %.1f s at most  [%s]\n",
      peak, settled - after_first, slowest, kept ? "goal met" : "goal missed");
  std::fflush(stdout);
  return kept;
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) try {
  using namespace orvi::bench;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool quick = mode == "--quick";
  const auto program = std::filesystem::canonical("/proc/self/exe").parent_path() / "orviexport";
  bool kept = true;
  if (mode != "--in-and-out") {
    kept &= replies(program, quick);
    kept &= replies_one_after_another(program, quick ? 3 : 10);
    kept &= folder_by_command(program);
    if (!quick) kept &= folder_by_page(program);
  }
  kept &= folder_in_and_out(program, quick ? 2 : 5);
  std::printf("%s\n", kept ? "every goal met" : "some goals missed");
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "window_bench: %s\n", error.what());
  return 1;
}
