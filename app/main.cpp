// The trov server binary: a scripted run, or the real-time server with its console on stdin.
//
//   trov --version
//   trov --world DIR --script FILE [--config FILE] [--seed N] [--strict] [--singleplayer]
//   trov [--world DIR] [--config FILE] [--seed N] [--singleplayer]
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/server/console.h"
#include "engine/server/server.h"
#include "engine/server/version.h"

namespace {

constexpr size_t kMaxLine = 1 << 20;  // console lines longer than this are refused

struct Args {
  bool version = false;
  bool strict = false;
  bool singleplayer = false;
  std::optional<std::string> world, script, config;
  std::optional<uint64_t> seed;
};

void usage() {
  std::fprintf(stderr,
               "usage: trov --version\n"
               "       trov --world DIR --script FILE [--config FILE] [--seed N] [--strict] "
               "[--singleplayer]\n"
               "       trov [--world DIR] [--config FILE] [--seed N] [--singleplayer]\n");
}

bool parse_args(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::optional<std::string>& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--version") {
      a.version = true;
    } else if (arg == "--strict") {
      a.strict = true;
    } else if (arg == "--singleplayer") {
      a.singleplayer = true;
    } else if (arg == "--world") {
      if (!value(a.world)) return false;
    } else if (arg == "--script") {
      if (!value(a.script)) return false;
    } else if (arg == "--config") {
      if (!value(a.config)) return false;
    } else if (arg == "--seed") {
      std::optional<std::string> s;
      if (!value(s)) return false;
      auto n = engine::parse_int(*s);
      if (!n || *n < 0) {
        std::fprintf(stderr, "trov: --seed takes a whole number of 0 or more\n");
        return false;
      }
      a.seed = uint64_t(*n);
    } else {
      std::fprintf(stderr, "trov: unknown argument \"%s\"\n", arg.c_str());
      return false;
    }
  }
  if (a.script && !a.world) {
    std::fprintf(stderr, "trov: --script needs --world\n");
    return false;
  }
  return true;
}

// SIGINT and SIGTERM, blocked and read through a signal descriptor (no handler, no shared
// flag). The loops poll it, and the server asks it between the ticks of a long step, so a
// signal stops the run cleanly (with the world saved) whatever the console is doing.
class StopSignals {
 public:
  StopSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    fd_ = signalfd(-1, &mask, SFD_CLOEXEC);
  }
  ~StopSignals() {
    if (fd_ >= 0) close(fd_);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int fd() const { return fd_; }
  // Whether a signal waits; it stays pending for the loop to take.
  bool pending() const {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }
  // Takes a waiting signal; false when none was there.
  bool take() const {
    signalfd_siginfo info;
    return pending() && read(fd_, &info, sizeof info) > 0;
  }

 private:
  int fd_ = -1;
};

void print_lines(const std::vector<std::string>& lines) {
  for (const auto& l : lines) std::fwrite((l + "\n").data(), 1, l.size() + 1, stdout);
  std::fflush(stdout);
}

// After the shutdown save: a save that failed at any time of the run makes the run fail, and
// the console hears when the last one did (the changes since the last good save are lost).
int save_status(engine::Server& server) {
  if (!server.last_save_error().empty())
    print_lines({"error: save failed: " + engine::escape_control_chars(server.last_save_error())});
  if (server.failed_saves() == 0) return 0;
  std::fprintf(stderr, "trov: %d save%s failed during the run%s\n", server.failed_saves(),
               server.failed_saves() == 1 ? "" : "s",
               server.last_save_error().empty() ? "; the last save worked" : "");
  return 1;
}

int scripted_run(engine::Server& server, const std::string& script, bool strict) {
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "trov: cannot read the script %s\n", script.c_str());
    return 1;
  }
  StopSignals signals;
  server.set_stop_check([&signals] { return signals.pending(); });
  engine::Console console(server);
  std::string line;
  while (!server.shutdown_requested() && !signals.pending() && std::getline(in, line)) {
    if (line.size() > kMaxLine) {
      print_lines({"error: line too long"});
      continue;
    }
    print_lines(console.execute(line));
  }
  server.shutdown();
  server.set_stop_check(nullptr);
  print_lines(console.take_output());
  if (int rc = save_status(server)) return rc;
  return strict && console.error_count() > 0 ? 1 : 0;
}

// The real-time loop: a tick every dedicated_server_step seconds, console lines from stdin
// as they come, SIGINT and SIGTERM answered by a clean shutdown.
int realtime_run(engine::Server& server) {
  StopSignals signals;
  server.set_stop_check([&signals] { return signals.pending(); });
  engine::Console console(server);
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  auto next = last;
  std::string pending;
  bool input_open = true;
  std::fprintf(stderr, "trov %s: serving %s; console on stdin\n",
               std::string(engine::VERSION_STRING).c_str(),
               server.world_dir().string().c_str());
  while (!server.shutdown_requested()) {
    double tick = server.tick_length();
    auto now = clock::now();
    int timeout_ms = int(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
    pollfd fds[2];
    int n = 0;
    fds[n++] = {signals.fd(), POLLIN, 0};
    if (input_open) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    int r = poll(fds, nfds_t(n), timeout_ms);
    if (r > 0 && (fds[0].revents & POLLIN) && signals.take()) break;
    if (r > 0 && input_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got <= 0) {
        // End of input: run what is left, then stop as at "shutdown".
        if (!pending.empty()) print_lines(console.execute(pending));
        input_open = false;
        break;
      }
      pending.append(buf, size_t(got));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos && !server.shutdown_requested()) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        print_lines(console.execute(line));
      }
      if (pending.size() > kMaxLine) {
        pending.clear();
        print_lines({"error: line too long"});
      }
    }
    now = clock::now();
    if (now >= next && !server.shutdown_requested()) {
      double dt = std::chrono::duration<double>(now - last).count();
      last = now;
      server.step(std::min(dt, 1.0));
      print_lines(console.take_output());
      next += std::chrono::microseconds(int64_t(tick * 1e6));
      if (next < now) next = now;  // fell behind: do not try to catch up in a burst
    }
  }
  server.shutdown();
  server.set_stop_check(nullptr);
  print_lines(console.take_output());
  return save_status(server);
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!parse_args(argc, argv, args)) {
    usage();
    return 2;
  }
  if (args.version) {
    std::printf("%s %s\n", std::string(engine::PROJECT_NAME).c_str(),
                std::string(engine::VERSION_STRING).c_str());
    return 0;
  }
  try {
    engine::ServerOptions options;
    options.data_dir = TROV_DATA_DIR;
    options.singleplayer = args.singleplayer;
    if (args.config) {
      std::string error;
      if (!options.settings.load_file(*args.config, &error)) {
        std::fprintf(stderr, "trov: %s: %s\n", args.config->c_str(), error.c_str());
        return 1;
      }
    }
    std::filesystem::path world = args.world ? *args.world : "worlds/world";
    if (!world.parent_path().empty()) std::filesystem::create_directories(world.parent_path());
    options.world_dir = world;
    if (args.script) {
      // Time moves only on "step".
      options.clock = std::make_shared<engine::ManualClock>();
      options.seed = args.seed.value_or(0);
    } else {
      options.seed = args.seed.value_or(uint64_t(
          std::chrono::system_clock::now().time_since_epoch().count()));
    }
    engine::Server server(std::move(options));
    server.log().add_stderr_sink(engine::LogLevel::Warning);
    if (!server.world_dir().empty())
      server.log().add_file_sink((server.world_dir() / "debug.txt").string());
    if (args.script) return scripted_run(server, *args.script, args.strict);
    return realtime_run(server);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trov: %s\n", e.what());
    return 1;
  }
}
