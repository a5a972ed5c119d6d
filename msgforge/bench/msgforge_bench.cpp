// Building and parsing a typical authorization (type 200 under FMT_BCD: bits 2, 3, 4, 11,
// 12, 13, 22, 24, 25, 35, 41, 42, 48 with 60 bytes, 52), and a set of 20 tokens serialised,
// parsed and packed into a bit array. One object is reused across iterations, as a
// terminal or switch would.
//   build/bench/msgforge_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "msgforge/isomessage.h"
#include "msgforge/tknmessage.h"

namespace {

using msgforge::ISOMessage;
using msgforge::TKNMessage;

// The bit/value pairs are built once on first use and shared by the build loop and the
// parse-and-read loop, so the read benchmark fetches exactly the bits the built message carries,
// in the same order.
const std::vector<std::pair<int, std::string>>& authorizationFields() {
  static const std::vector<std::pair<int, std::string>> fields = {
      {2, "4000123412341234"},
      {3, "003000"},
      {4, "000000015000"},
      {11, "000123"},
      {12, "102030"},
      {13, "0611"},
      {22, "021"},
      {24, "001"},
      {25, "00"},
      {35, "4000123412341234=2512"},
      {41, "TERM0001"},
      {42, "COMERCIO0000001"},
      {48, std::string(60, 'D')},
      {52, "0102030405060708"},
  };
  return fields;
}

// Clear comes first because the same object is reused across iterations; without it each pass
// would start from the fields of the one before. The whole message is formatted as message number
// 200 into out, with its size in length.
void buildAuthorization(ISOMessage& message, std::string& out, int32_t& length) {
  message.Clear();
  for (const auto& [bit, value] : authorizationFields()) message.AddISOField(bit, value);
  message.GetFormatedMessage(200, out, length);
}

// Builds the authorization once, outside any timed loop, so the parse benchmarks time only parsing
// of a fixed byte string.
std::string authorizationMessage() {
  ISOMessage message;
  std::string out;
  int32_t length = 0;
  buildAuthorization(message, out, length);
  return out;
}

// The message, output string and length live outside the loop, so each iteration reuses them
// rather than constructing new ones.
void BM_BuildAuthorization(benchmark::State& state) {
  ISOMessage message;
  std::string out;
  int32_t length = 0;
  for (auto _ : state) {
    buildAuthorization(message, out, length);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  // length holds the size from the last iteration; every iteration builds the same fields, so it
  // is the size of each message.
  state.counters["bytes_per_message"] = static_cast<double>(length);
}
BENCHMARK(BM_BuildAuthorization);

void BM_ParseAuthorization(benchmark::State& state) {
  const std::string received = authorizationMessage();
  ISOMessage message;
  for (auto _ : state) {
    // Each iteration parses the same bytes into the same object, so what is timed is re-parsing
    // over an object already used.
    message.SetReceivedMessage(received);
    benchmark::DoNotOptimize(message.GetReceivedMsgNumber());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAuthorization);

// Parsing plus reading every field back as text, as an application consuming the message.
void BM_ParseAndReadAuthorization(benchmark::State& state) {
  const std::string received = authorizationMessage();
  ISOMessage message;
  for (auto _ : state) {
    message.SetReceivedMessage(received);
    for (const auto& field : authorizationFields()) {
      std::string value = message.GetISOField(field.first);
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndReadAuthorization);

// Token ids run 1 to 20, and each value is 10 + 2*id copies of 'A' + id. For example, id 1 gives
// 12 'B's and id 20 gives 50 'U's, 620 characters of payload in all.
TKNMessage twentyTokens() {
  TKNMessage tokens;
  for (int16_t id = 1; id <= 20; ++id) {
    tokens.AddToken(id, std::string(static_cast<size_t>(10 + id * 2), static_cast<char>('A' + id)));
  }
  return tokens;
}

void BM_TokensSerialise(benchmark::State& state) {
  const TKNMessage tokens = twentyTokens();
  for (auto _ : state) {
    std::string buffer = tokens.SetBufferFromTokens();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokensSerialise);

// The buffer is serialised once before timing. Clear runs inside the loop, so its cost is counted
// and every parse starts from an empty object.
void BM_TokensParse(benchmark::State& state) {
  const std::string buffer = twentyTokens().SetBufferFromTokens();
  TKNMessage tokens;
  for (auto _ : state) {
    tokens.Clear();
    tokens.SetTokensFromBuffer(buffer);
    benchmark::DoNotOptimize(tokens.TokensCount());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_buffer"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_TokensParse);

void BM_TokensBitArray(benchmark::State& state) {
  const TKNMessage tokens = twentyTokens();
  // Three pieces are created once and handed to every call; placed goes through DoNotOptimize so
  // the call is not dropped.
  std::vector<std::string> pieces(3);
  for (auto _ : state) {
    const bool placed = tokens.SetBitArrayFromTokens(pieces);
    benchmark::DoNotOptimize(placed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokensBitArray);

}  // namespace

BENCHMARK_MAIN();
