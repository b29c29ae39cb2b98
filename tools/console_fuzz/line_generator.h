#pragma once
// Console lines for the fuzzer: every command of the console protocol with arguments drawn
// from hostile values (the ends of the integer ranges, the map's limits and one beyond, NaN,
// infinities, malformed words) mixed with ordinary ones near the players, so that commands
// both fail and get far. Some lines are then mutated word- or byte-wise. The generator learns
// from what the server answers (object ids, open forms and their field names), so scripts
// reach objects and forms that exist; with the same seed and the same answers it writes the
// same lines.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace console_fuzz {

// What the generator draws names from: the server's registered content.
struct Vocabulary {
  std::vector<std::string> nodes, items, entities, commands, privileges, players;
  int32_t map_limit = 31007;
};

class LineGenerator {
 public:
  LineGenerator(Vocabulary vocabulary, uint64_t seed);

  // The lines that open a script: players join, get items and take places.
  std::vector<std::string> opening();
  // One more line.
  std::string next();
  // The answer to the last line, to learn object ids, open forms and field names from.
  void observe(const std::string& line, const std::vector<std::string>& answer);

 private:
  std::string command();
  std::string player_action(const std::string& name);
  std::string mutate(std::string line);

  // Words.
  std::string number();            // any number word, hostile ones often
  std::string small_number(double max);
  std::string coordinate(int32_t near, bool whole);
  std::string node_pos();
  std::string vec_pos();
  std::string face();
  std::string node_name();
  std::string item_string();
  std::string location();
  std::string list_name();
  std::string player();
  std::string object_id();
  std::string chat_text();
  std::string text();  // free text with quotes, escapes and control bytes
  std::string quoted(const std::string& word);

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <class T>
  const T& one_of(const std::vector<T>& v) { return v[pick(v.size())]; }

  Vocabulary vocab_;
  std::mt19937_64 rng_;
  std::vector<std::string> joined_;
  std::vector<std::string> object_ids_;
  std::vector<std::string> form_names_, field_names_;
  int32_t centre_[3] = {0, 8, 0};  // where the players were put
};

}  // namespace console_fuzz
