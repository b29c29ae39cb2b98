#pragma once
// The server's log: levelled lines sent to any number of sinks (stderr, the world's log
// file, a capture buffer for tests). One Log per server; nothing is process-wide.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Error, Warning, Action, Info, Verbose, Deprecated };

// "error", "warning", "action", "info", "verbose", "deprecated".
std::string_view log_level_name(LogLevel level);
// The level of a name above; false when the name is not one of them.
bool parse_log_level(std::string_view name, LogLevel& out);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void write(LogLevel level, std::string_view text);
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void warning(std::string_view text) { write(LogLevel::Warning, text); }
  void action(std::string_view text) { write(LogLevel::Action, text); }
  void info(std::string_view text) { write(LogLevel::Info, text); }
  void verbose(std::string_view text) { write(LogLevel::Verbose, text); }
  void deprecated(std::string_view text) { write(LogLevel::Deprecated, text); }

  // Adds a sink that receives every line at `max_level` or more important; returns its id.
  int add_sink(Sink sink, LogLevel max_level = LogLevel::Verbose);
  void remove_sink(int id);
  // Writes lines at `max_level` or more important to stderr as "LEVEL: text", one printed
  // line each (control characters escaped as the console escapes them).
  int add_stderr_sink(LogLevel max_level = LogLevel::Action);
  // Appends lines to a file (the world's debug.txt); false when the file cannot be opened.
  bool add_file_sink(const std::string& path, LogLevel max_level = LogLevel::Info);

  // Keeps every line in memory: tests read them back with captured().
  void start_capture();
  const std::vector<LogLine>& captured() const { return captured_; }
  void clear_captured() { captured_.clear(); }
  // True when a captured line at `level` contains `needle`.
  bool captured_contains(LogLevel level, std::string_view needle) const;

 private:
  struct SinkEntry {
    int id;
    LogLevel max_level;
    Sink sink;
  };
  std::vector<SinkEntry> sinks_;
  int next_id_ = 1;
  bool capturing_ = false;
  std::vector<LogLine> captured_;
};

}  // namespace engine
