#pragma once
// The console protocol: text lines through which a person, a script or a test acts as
// players and watches the world. Each line answers zero or more lines; an invalid command or
// argument answers one line "error: <reason>" and changes nothing. Chat messages and forms
// shown to players are printed as they happen ("<- NAME chat: TEXT", "<- NAME form NAME").

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/types.h"

namespace engine {

class Server;

// Splits a console line into words: blanks separate them; a word may be double-quoted with
// \" and \\ escapes inside. nullopt (with `error`) for an unterminated quote.
std::optional<std::vector<std::string>> split_console_words(std::string_view line,
                                                            std::string* error = nullptr);
// A word quoted when it needs it (empty, blanks, quotes or backslashes), so that
// split_console_words reads it back.
std::string quote_console_word(std::string_view word);
// "+x" .. "-z".
std::optional<Face> parse_face(std::string_view text);

class Console {
 public:
  explicit Console(Server& server);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Runs one line and answers what it printed, the "<- " lines of chat and forms included.
  std::vector<std::string> execute(std::string_view line);
  // "<- " lines queued since the last execute() or take_output() (events that happened
  // during ticks of a real-time run).
  std::vector<std::string> take_output();
  // Lines that answered "error:" so far.
  int error_count() const { return errors_; }
  // The console asked the server to stop ("shutdown").
  bool shutdown_requested() const;

 private:
  using Words = std::vector<std::string>;
  void run(const Words& w);
  void run_player(const std::string& name, const Words& w);
  // Queues one answer line, its control characters escaped (\n, \r, \t, \xNN).
  void print(std::string_view line);
  void print_inventory_lists(const class Inventory& inv, std::string_view only_list);

  Server& server_;
  std::vector<std::string> out_;
  int errors_ = 0;
};

// Thrown by console commands for an invalid command or argument.
struct ConsoleError {
  std::string reason;
};

}  // namespace engine
