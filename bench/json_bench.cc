// The settings reader and writer against a general-purpose JSON library on
// the same text: a freezer configuration of 10 MB or more whose free-form
// lists hold nested values of every kind.
//
// Every benchmark counts the size of the same input text as its bytes, so
// the MB/s figures compare the time each takes for the same document.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "config/records.h"

namespace {

constexpr size_t kTargetBytes = 10 * 1024 * 1024 + 512 * 1024;

// A fixed-seed generator, so every run measures the same text.
class Random {
 public:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  std::uint64_t state_ = 20261215;
};

// Numbers in every form the grammar allows: integers, negative zero,
// fractions, exponents with and without signs, in either letter case, and
// integers wider than a double holds exactly.
constexpr std::string_view kNumbers[] = {
    "0",    "-0",     "7",          "-42",       "1234567",     "3.25",     "-0.5",          "0.000001",
    "1E3",  "1e21",   "1.5e-7",     "6.02e+23",  "-2.5E-10",    "1.0",      "123456789012345678901",
    "9007199254740993", "4.9e-324", "1.7976931348623157e308", "100", "0.1", "-17.125e2"};

// Texts with escapes of every kind, raw non-ASCII characters of 2, 3 and 4
// bytes, and the characters the writer escapes.
constexpr std::string_view kTexts[] = {
    "com.example.chat:push",
    "plain ascii words that run on for a while like a process name would",
    "quote \\\" backslash \\\\ solidus \\/ tab \\t line \\n return \\r",
    "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
    "emoji \xF0\x9F\x98\x80 and \\ud83d\\ude00 as a pair",
    "escaped \\u00e9\\u4e2d\\u0041 and \\b\\f controls",
    "<tag> & ampersand",
    "",
    "line\\u2028separator",
};

constexpr std::string_view kKeys[] = {"name", "delay", "uid", "flags", "Mode", "z", "\\u00fcber", "\xCE\xB1\xCE\xB2",
                                      "list", "a", "B", "nested"};

void space(std::string& out, Random& random) {
  switch (random.below(8)) {
    case 0: out += ' '; break;
    case 1: out += "\n  "; break;
    default: break;
  }
}

void appendValue(std::string& out, Random& random, int depth) {
  const size_t kind = depth >= 6 ? random.below(5) : random.below(8);
  switch (kind) {
    case 0: out += "null"; break;
    case 1: out += random.below(2) != 0 ? "true" : "false"; break;
    case 2:
    case 3: out += kNumbers[random.below(std::size(kNumbers))]; break;
    case 4:
      out += '"';
      out += kTexts[random.below(std::size(kTexts))];
      out += '"';
      break;
    case 5:
    case 6: {
      out += '{';
      const size_t n = random.below(7);
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        space(out, random);
        out += '"';
        out += kKeys[random.below(std::size(kKeys))];
        out += "\":";
        space(out, random);
        appendValue(out, random, depth + 1);
      }
      out += '}';
      break;
    }
    default: {
      out += '[';
      const size_t n = random.below(7);
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        space(out, random);
        appendValue(out, random, depth + 1);
      }
      out += ']';
      break;
    }
  }
}

std::string makeSettings() {
  Random random;
  std::string out = "{\"blackPendingSet\": [";
  std::string tail;
  tail += "], \"freezeMode\": \"signal\", \"ongoingAppSet\": null, \"playAppSet\": [\"com.example.music\"],";
  tail += " \"whiteAppSet\": [";
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) tail += ',';
    tail += "\"0#com.example.app" + std::to_string(i) + "\"";
  }
  tail += "], \"whiteProcessSet\": [";
  // Half the free-form values in each list.
  bool first = true;
  while (out.size() < kTargetBytes / 2) {
    if (!first) out += ',';
    first = false;
    appendValue(out, random, 0);
  }
  out += tail;
  first = true;
  while (out.size() < kTargetBytes) {
    if (!first) out += ',';
    first = false;
    appendValue(out, random, 0);
  }
  out += "]}";
  return out;
}

const std::string& settingsText() {
  static const std::string text = makeSettings();
  return text;
}

void readOurs(slx::FreezerSetting* setting) {
  auto fields = slx::fieldsOf(*setting);
  if (auto failure = slx::json::readRecord(settingsText(), slx::FreezerSetting::kName, fields, nullptr)) {
    std::fprintf(stderr, "the generated text was rejected: %s\n", failure->c_str());
    std::abort();
  }
}

void BM_ReadOurs(benchmark::State& state) {
  const std::string& text = settingsText();
  for (auto _ : state) {
    slx::FreezerSetting setting;
    readOurs(&setting);
    benchmark::DoNotOptimize(setting);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseNlohmann(benchmark::State& state) {
  const std::string& text = settingsText();
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_WriteOurs(benchmark::State& state) {
  slx::FreezerSetting setting;
  readOurs(&setting);
  const slx::FreezerSetting& loaded = setting;
  auto fields = slx::fieldsOf(loaded);
  size_t written = 0;
  for (auto _ : state) {
    std::string out = slx::json::writeRecord(fields, {});
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["output_bytes"] = static_cast<double>(written);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(settingsText().size()));
}

void BM_DumpNlohmann(benchmark::State& state) {
  const nlohmann::json document = nlohmann::json::parse(settingsText());
  size_t written = 0;
  for (auto _ : state) {
    std::string out = document.dump();
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["output_bytes"] = static_cast<double>(written);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(settingsText().size()));
}

void BM_ReadAndWriteOurs(benchmark::State& state) {
  // A load followed by a save, as a whitelist update does it.
  for (auto _ : state) {
    slx::FreezerSetting setting;
    readOurs(&setting);
    const slx::FreezerSetting& loaded = setting;
    auto fields = slx::fieldsOf(loaded);
    std::string out = slx::json::writeRecord(fields, {});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(settingsText().size()));
}

void BM_ParseAndDumpNlohmann(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = nlohmann::json::parse(settingsText()).dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(settingsText().size()));
}

BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDumpNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // --write_settings=PATH saves the generated text, so that other tools can
  // be measured, or the reader checked, on exactly the same input.
  constexpr std::string_view kWriteFlag = "--write_settings=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kWriteFlag)) {
    std::FILE* out = std::fopen(argv[1] + kWriteFlag.size(), "wb");
    const std::string& text = settingsText();
    const bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return out != nullptr && std::fclose(out) == 0 && ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("settings_bytes", std::to_string(settingsText().size()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
