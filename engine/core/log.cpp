/*
 * Passes each log line to the registered sinks whose threshold admits its level, and also keeps a
 * copy in memory once capturing has started. Sinks are plain callbacks held in a list; the stderr
 * and file variants are built on the same add_sink().
 */
#include "engine/core/log.h"

#include <cstdio>
#include <fstream>

#include "engine/core/text.h"

namespace engine {

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Action: return "action";
    case LogLevel::Info: return "info";
    case LogLevel::Verbose: return "verbose";
    case LogLevel::Deprecated: return "deprecated";
  }
  return "info";
}

// Compares against log_level_name() so the two cannot disagree, but a new level must also be added
// to this list. Case matters, and `out` is untouched on failure.
bool parse_log_level(std::string_view name, LogLevel& out) {
  for (LogLevel l : {LogLevel::Error, LogLevel::Warning, LogLevel::Action, LogLevel::Info,
                     LogLevel::Verbose, LogLevel::Deprecated}) {
    if (log_level_name(l) == name) {
      out = l;
      return true;
    }
  }
  return false;
}

namespace {
// Deprecation notices rank with warnings when sinks filter by importance.
int importance(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return 0;
    case LogLevel::Warning: return 1;
    case LogLevel::Deprecated: return 1;
    case LogLevel::Action: return 2;
    case LogLevel::Info: return 3;
    case LogLevel::Verbose: return 4;
  }
  return 4;
}
}  // namespace

Log::Log() = default;
Log::~Log() = default;

void Log::write(LogLevel level, std::string_view text) {
  // Captured whatever the sinks' thresholds are. The loop below walks the live list, so a sink
  // must not add or remove sinks while it is called.
  if (capturing_) captured_.push_back({level, std::string(text)});
  for (const auto& s : sinks_)
    if (importance(level) <= importance(s.max_level)) s.sink(level, text);
}

int Log::add_sink(Sink sink, LogLevel max_level) {
  // Ids are not reused after a removal, so an old id cannot hit a newer sink.
  int id = next_id_++;
  sinks_.push_back({id, max_level, std::move(sink)});
  return id;
}

void Log::remove_sink(int id) {
  std::erase_if(sinks_, [id](const SinkEntry& s) { return s.id == id; });
}

int Log::add_stderr_sink(LogLevel max_level) {
  return add_sink(
      [](LogLevel level, std::string_view text) {
        std::string_view name = log_level_name(level);
        const std::string line = escape_control_chars(text);
        std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), line.c_str());
      },
      max_level);
}

bool Log::add_file_sink(const std::string& path, LogLevel max_level) {
  // Shared because std::function needs a copyable callable and a stream is not one; the file
  // closes when the last copy of the sink goes.
  auto file = std::make_shared<std::ofstream>(path, std::ios::app);
  if (!*file) return false;
  add_sink(
      [file](LogLevel level, std::string_view text) {
        *file << log_level_name(level) << ": " << escape_control_chars(text) << '\n';
        // Flushed per line so that lines already logged are not lost in the stream's buffer if the
        // process dies.
        file->flush();
      },
      max_level);
  return true;
}

void Log::start_capture() { capturing_ = true; }

bool Log::captured_contains(LogLevel level, std::string_view needle) const {
  for (const auto& l : captured_)
    if (l.level == level && l.text.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace engine
