// The console fuzzer: random and mutated console lines, run in a scratch world in-process,
// each script in a child process of its own with a watchdog. A crash, a sanitizer report or a
// script that outlives the watchdog is a finding: the lines that led to it are kept as a
// script for `trov --script` (or `console_fuzz --replay`) and the child's error output beside
// it. Runs are deterministic for a seed: the same seed writes the same scripts.
//
//   console_fuzz [--seed N] [--scripts N] [--seconds S] [--lines N] [--timeout S]
//                [--out DIR] [--setting KEY=VALUE]... [--disk] [--quiet]
//   console_fuzz --replay FILE [--setting KEY=VALUE]... [--disk] [--out DIR]
//
// The server is built once with every game package, in a world kept in memory (with --disk,
// each script builds its own in a fresh world folder under DIR, SQLite storage included), and
// forked for each script: a script sees the world as the server started, never what an
// earlier script did.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/server/console.h"
#include "engine/server/privileges.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "tools/console_fuzz/line_generator.h"

namespace {

struct Options {
  uint64_t seed = 1;
  int64_t scripts = 0;  // 0: until the time is up
  double seconds = 60;
  int lines = 80;
  int timeout = 30;  // seconds a script may take before it counts as hung
  std::filesystem::path out = "console_fuzz_out";
  std::vector<std::pair<std::string, std::string>> settings;
  bool disk = false;
  bool quiet = false;
  std::optional<std::string> replay;
};

void usage() {
  std::fprintf(stderr,
               "usage: console_fuzz [--seed N] [--scripts N] [--seconds S] [--lines N] "
               "[--timeout S]\n"
               "                    [--out DIR] [--setting KEY=VALUE]... [--disk] [--quiet]\n"
               "       console_fuzz --replay FILE [--setting KEY=VALUE]... [--disk] [--out DIR]\n");
}

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    auto whole = [&](int64_t min, int64_t max) -> std::optional<int64_t> {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = engine::parse_int(*v);
      if (!n || *n < min || *n > max) return std::nullopt;
      return n;
    };
    if (a == "--seed") {
      auto n = whole(0, INT64_MAX);
      if (!n) return false;
      o.seed = uint64_t(*n);
    } else if (a == "--scripts") {
      auto n = whole(0, INT64_MAX);
      if (!n) return false;
      o.scripts = *n;
    } else if (a == "--seconds") {
      auto v = value();
      auto d = v ? engine::parse_double(*v) : std::nullopt;
      if (!d || *d < 0) return false;
      o.seconds = *d;
    } else if (a == "--lines") {
      auto n = whole(1, 100000);
      if (!n) return false;
      o.lines = int(*n);
    } else if (a == "--timeout") {
      auto n = whole(1, 86400);
      if (!n) return false;
      o.timeout = int(*n);
    } else if (a == "--out") {
      auto v = value();
      if (!v) return false;
      o.out = *v;
    } else if (a == "--setting") {
      auto v = value();
      size_t eq = v ? v->find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) return false;
      o.settings.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (a == "--replay") {
      auto v = value();
      if (!v) return false;
      o.replay = *v;
    } else if (a == "--disk") {
      o.disk = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else {
      return false;
    }
  }
  return true;
}

// A world small enough to fuzz quickly: flat ground in chunks of one block, a small active
// area, an administrator with every privilege; --setting overrides any of it.
engine::ServerOptions server_options(const Options& o, const std::filesystem::path& world) {
  engine::ServerOptions so;
  so.data_dir = TROV_DATA_DIR;
  so.clock = std::make_shared<engine::ManualClock>();
  so.seed = o.seed;
  so.world_dir = world;
  so.settings.set("mg_name", "flat");
  so.settings.set("chunksize", "1");
  so.settings.set("active_block_range", "1");
  so.settings.set("name", "admin");
  for (const auto& [k, v] : o.settings) so.settings.set(k, v);
  return so;
}

// The scratch world's settings as a file for `trov --config`, so that a finding's script can
// run through trov in a world like the fuzzer's (with --seed, the run's seed).
void write_config(const Options& o) {
  std::ofstream out(o.out / "world.conf", std::ios::binary);
  engine::ServerOptions so = server_options(o, {});
  for (const auto& key : so.settings.keys()) out << key << " = " << so.settings.get_string(key) << "\n";
}

console_fuzz::Vocabulary vocabulary_of(engine::Server& server) {
  console_fuzz::Vocabulary v;
  for (const auto& n : server.content().node_names()) v.nodes.push_back(n);
  for (const auto& n : server.content().item_names()) v.items.push_back(n);
  for (const auto& n : server.content().entity_names()) v.entities.push_back(n);
  for (const auto& [n, d] : server.chat().all()) v.commands.push_back(n);
  for (const auto& [n, d] : server.privileges().all()) v.privileges.push_back(n);
  v.players = {"admin", "sam", "ann"};
  v.map_limit = server.map().options().map_limit;
  return v;
}

// 64-bit mixing of the run's seed and the script's number.
uint64_t script_seed(uint64_t seed, uint64_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ULL + index + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Appends one line to the open script record: written straight to the file, so that it is
// there whatever becomes of the process.
void record(int fd, const std::string& line) {
  std::string l = line + "\n";
  const char* p = l.data();
  size_t left = l.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The body of a child: runs a script (generated, or the given lines) and leaves with _exit so
// that no destructor, leak check or buffered output of the parent's state runs twice.
[[noreturn]] void run_child(const Options& o, engine::Server* shared, uint64_t seed,
                            const std::vector<std::string>* replay,
                            const std::filesystem::path& script_file,
                            const std::filesystem::path& stderr_file,
                            const std::filesystem::path& world) {
  int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) {
    dup2(err, STDERR_FILENO);
    close(err);
  }
  alarm(unsigned(o.timeout));  // the watchdog: SIGALRM ends a hung script
  int fd = open(script_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  try {
    std::unique_ptr<engine::Server> own;
    engine::Server* server = shared;
    if (!server) {
      own = std::make_unique<engine::Server>(server_options(o, world));
      server = own.get();
    }
    // What the engine reports at "error" goes to the error output, for the record.
    server->log().add_stderr_sink(engine::LogLevel::Error);
    engine::Console console(*server);
    auto run = [&](const std::string& line) {
      record(fd, line);
      return console.execute(line);
    };
    if (replay) {
      for (const std::string& line : *replay) {
        if (server->shutdown_requested()) break;
        std::vector<std::string> answer = run(line);
        if (!o.quiet)
          for (const auto& a : answer) std::printf("%s\n", a.c_str());
      }
    } else {
      console_fuzz::LineGenerator gen(vocabulary_of(*server), seed);
      for (const std::string& line : gen.opening()) gen.observe(line, run(line));
      for (int i = 0; i < o.lines && !server->shutdown_requested(); ++i) {
        std::string line = gen.next();
        gen.observe(line, run(line));
      }
      // Now and then the script ends the way a session does.
      if (seed % 4 == 0) run("shutdown");
    }
    server->shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_fuzz: an exception left the console: %s\n", e.what());
    std::fflush(nullptr);
    _exit(3);
  }
  std::fflush(nullptr);
  _exit(0);
}

// Errors the engine logged (a callback that threw, say): not findings by themselves, but
// worth a look. Counted by their text with the digits taken out.
struct LoggedErrors {
  std::map<std::string, std::pair<int, std::string>> seen;  // text -> count, first script

  void scan(const std::filesystem::path& stderr_file, const std::string& script) {
    for (const std::string& l : read_lines(stderr_file)) {
      if (l.rfind("error: ", 0) != 0) continue;
      std::string key;
      for (char c : l.substr(0, 160))
        if (!(c >= '0' && c <= '9')) key.push_back(c);
      auto [it, added] = seen.try_emplace(key, 0, script);
      ++it->second.first;
    }
  }
  void print() const {
    if (seen.empty()) return;
    std::printf("errors the engine logged (not findings; the first script that logged each):\n");
    for (const auto& [text, v] : seen)
      std::printf("  %5d x %s\n          in %s\n", v.first, text.c_str(), v.second.c_str());
  }
};

struct Outcome {
  std::string kind;  // "" when the script ran through
  std::string detail;
};

// The first line of a sanitizer report or of an escaped exception in the child's output.
std::string first_report_line(const std::filesystem::path& stderr_file) {
  for (const std::string& l : read_lines(stderr_file))
    if (l.find("runtime error:") != std::string::npos ||
        l.find("Sanitizer:") != std::string::npos || l.rfind("console_fuzz:", 0) == 0)
      return l;
  return "";
}

Outcome judge(int status, const std::filesystem::path& stderr_file) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return {"hang", "the watchdog expired"};
  std::string report = first_report_line(stderr_file);
  if (report.find("runtime error:") != std::string::npos) return {"undefined-behaviour", report};
  if (report.find("Sanitizer") != std::string::npos) return {"sanitizer", report};
  if (WIFSIGNALED(status))
    return {"crash", std::string("signal ") + strsignal(WTERMSIG(status)) + " " + report};
  return {"crash", "exit status " + std::to_string(WEXITSTATUS(status)) + " " + report};
}

// Runs one script in a child and judges how it ended.
Outcome run_script(const Options& o, engine::Server* shared, uint64_t seed,
                   const std::vector<std::string>* replay, const std::filesystem::path& script,
                   const std::filesystem::path& errors, const std::filesystem::path& world) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return {"crash", std::string("fork failed: ") + std::strerror(errno)};
  if (pid == 0) run_child(o, shared, seed, replay, script, errors, world);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return judge(status, errors);
}

int replay_main(const Options& o) {
  std::filesystem::create_directories(o.out);
  std::vector<std::string> lines = read_lines(*o.replay);
  std::unique_ptr<engine::Server> server;
  if (!o.disk) server = std::make_unique<engine::Server>(server_options(o, {}));
  const auto world = o.out / "replay-world";
  std::filesystem::remove_all(world);
  Outcome r = run_script(o, server.get(), 0, &lines, o.out / "replay.txt", o.out / "replay.log",
                         world);
  if (r.kind.empty()) {
    std::printf("replay: ran through\n");
    return 0;
  }
  std::printf("replay: %s: %s (error output in %s)\n", r.kind.c_str(), r.detail.c_str(),
              (o.out / "replay.log").c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) {
    usage();
    return 2;
  }
  try {
    if (o.replay) return replay_main(o);
    std::filesystem::create_directories(o.out);
    write_config(o);
    std::unique_ptr<engine::Server> server;
    if (!o.disk) server = std::make_unique<engine::Server>(server_options(o, {}));
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int64_t ran = 0, findings = 0;
    LoggedErrors logged;
    for (uint64_t i = 0; (o.scripts == 0 || int64_t(i) < o.scripts) && elapsed() < o.seconds;
         ++i) {
      const uint64_t seed = script_seed(o.seed, i);
      const auto script = o.out / "current.txt", errors = o.out / "current.log";
      const auto world = o.out / "world";
      if (o.disk) std::filesystem::remove_all(world);
      Outcome r = run_script(o, server.get(), seed, nullptr, script, errors, world);
      ++ran;
      if (r.kind.empty()) {
        if (!o.quiet) {
          const auto kept = o.out / ("logged-" + std::to_string(o.seed) + "-" + std::to_string(i) + ".txt");
          const size_t before = logged.seen.size();
          logged.scan(errors, kept.string());
          if (logged.seen.size() > before)
            std::filesystem::copy_file(script, kept, std::filesystem::copy_options::overwrite_existing);
        }
        continue;
      }
      ++findings;
      const std::string name = "finding-" + std::to_string(o.seed) + "-" + std::to_string(i);
      std::filesystem::copy_file(script, o.out / (name + ".txt"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(errors, o.out / (name + ".log"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::printf("%s: %s: %s\n  script %s, error output %s\n", name.c_str(), r.kind.c_str(),
                  r.detail.c_str(), (o.out / (name + ".txt")).c_str(),
                  (o.out / (name + ".log")).c_str());
      std::fflush(stdout);
    }
    std::printf("console_fuzz: seed %llu, %lld scripts of up to %d lines in %.1f s, %lld findings\n",
                static_cast<unsigned long long>(o.seed), static_cast<long long>(ran), o.lines,
                elapsed(), static_cast<long long>(findings));
    logged.print();
    return findings > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_fuzz: %s\n", e.what());
    return 2;
  }
}
