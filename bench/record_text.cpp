// Throughput of writing and reading record text on a large record: 10,000 region-like entries
// with nested metadata tables, texts and numbers (a few megabytes of text).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/json.h"
#include "engine/core/record_text.h"

namespace {

// Builds one large nested value and times turning it into text and back, in the engine's record
// format and in JSON. The write benchmarks serialize the shared value anew in each iteration and
// add up the bytes; the read benchmarks prepare one text before the loop and parse it repeatedly.
// A separate pair parses generated tables of number keys, in rising or falling order, to show what
// key order costs.
engine::Value make_large_record() {
  engine::Value list = engine::Value::table();
  for (int i = 0; i < 10000; ++i) {
    engine::Value e = engine::Value::table();
    // 703 is 37 * 19, so each i gets its own position: i = 1000 gives x 1, y 8, z 1.
    e["x"] = i % 37;
    e["y"] = i / 37 % 19;
    e["z"] = i / 703;
    e["name"] = i % 3 ? "default:stone_with_coal" : "default:chest";
    // Odd entries carry param2 and even ones carry meta, so the tables differ in shape.
    if (i % 2) e["param2"] = i % 24;
    // The added third has no short decimal form, which gives the writers and readers long
    // fractions to work on.
    e["light"] = 0.125 * (i % 97) + 1.0 / 3;
    if (i % 2 == 0) {
      engine::Value meta = engine::Value::table();
      // The quotes and the newline are there to exercise escaping.
      meta["fields"]["infotext"] = "Chest \"" + std::to_string(i) + "\" owned by player_" +
                                   std::to_string(i % 50) + "\n(second line)";
      meta["fields"]["owner"] = "player_" + std::to_string(i % 50);
      engine::Value main = engine::Value::table();
      // Slots 0, 3, 6, 9, 12 and 15 hold an item with count s + 1; the other ten hold empty
      // strings, which still take their place in the list.
      for (int s = 0; s < 16; ++s)
        main.push_back(s % 3 ? std::string() : "default:cobble " + std::to_string(s + 1));
      meta["inventory"]["main"] = std::move(main);
      e["meta"] = std::move(meta);
    }
    list.push_back(std::move(e));
  }
  return list;
}

// The record is built on the first call and shared afterwards. Callers fetch it before their
// timing loop, so building it is not measured.
const engine::Value& large_record() {
  static const engine::Value kRecord = make_large_record();
  return kRecord;
}

void BM_RecordTextWrite(benchmark::State& state) {
  const engine::Value& v = large_record();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = engine::serialize_record(v);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_RecordTextWrite)->Unit(benchmark::kMillisecond);

void BM_RecordTextRead(benchmark::State& state) {
  const std::string text = engine::serialize_record(large_record());
  state.counters["text_bytes"] = double(text.size());
  for (auto _ : state) {
    // The parsed value is destroyed at the end of each iteration, so freeing its tables counts
    // towards the time.
    auto v = engine::deserialize_record(text);
    if (!v) state.SkipWithError("record text did not read back");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RecordTextRead)->Unit(benchmark::kMillisecond);

// Uses the same record as the record text benchmarks, so the times of the two formats compare
// directly; bytes per second refers to each format's own text.
void BM_JsonWrite(benchmark::State& state) {
  const engine::Value& v = large_record();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = engine::write_json(v);
    bytes += text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonRead(benchmark::State& state) {
  const std::string text = *engine::write_json(large_record());
  for (auto _ : state) {
    auto v = engine::parse_json(text);
    if (!v) state.SkipWithError("JSON did not read back");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

// A table of N number keys written out of order, as a hostile or merely unsorted text holds
// them: {[N]=1, ..., [1]=1} (descending) or {[1]=1, ..., [N]=1} (ascending). The last key of
// the descending text joins every earlier one to the list part at once.
std::string keyed_text(int64_t n, bool descending) {
  std::string text = "return {";
  // An entry takes its digits plus five characters, so keys of up to five digits fit in 10 each.
  text.reserve(size_t(n) * 10 + 16);
  for (int64_t i = 0; i < n; ++i) {
    // For n = 3 this gives 3, 2, 1 descending and 1, 2, 3 ascending; both orders hold the same
    // keys.
    int64_t key = descending ? n - i : i + 1;
    text += "[" + std::to_string(key) + "]=1,";
  }
  text += "}";
  return text;
}

void read_keyed(benchmark::State& state, bool descending) {
  const std::string text = keyed_text(state.range(0), descending);
  for (auto _ : state) {
    auto v = engine::deserialize_record(text);
    // Comparing the size with the number of keys written catches a table that parsed but lost some
    // of them.
    if (!v || v->size() != size_t(state.range(0))) state.SkipWithError("keys did not read back");
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_RecordTextKeysAscending(benchmark::State& state) { read_keyed(state, false); }
void BM_RecordTextKeysDescending(benchmark::State& state) { read_keyed(state, true); }
// The second size is 25 times the first, so a time that grows much more than 25-fold shows a cost
// that is not linear in the number of keys.
BENCHMARK(BM_RecordTextKeysAscending)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordTextKeysDescending)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
