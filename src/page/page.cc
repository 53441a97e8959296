#include "page/page.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "json/parser.h"
#include "json/writer.h"
#include "page/backend.h"
#include "page/packages.h"
#include "platform/bounded_run.h"
#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/output.h"

namespace slx::page {
namespace {

// The name under which the binary is the backend; the module links it to
// the tool.
constexpr std::string_view kProgramName = "slxhelper-page";

// Where the module installs the binary, and the programs that `limit` runs:
// fixed paths, started directly, so that starting them looks at no storage
// that may not answer.
constexpr std::string_view kModuleBin = "/data/adb/modules/slxhelper/system/bin";

// The longest limit `limit` takes: more than any command of the page's.
constexpr unsigned kMaxLimitSeconds = 600;

// The most of standard input a request may take.
constexpr size_t kMaxRequestBytes = 4 * 1024 * 1024;

// Standard input, whole, up to kMaxRequestBytes.
Result<std::string> readRequest() {
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(STDIN_FILENO, chunk, sizeof chunk); });
    if (n < 0) {
      const int err = errno;
      return Error("can't read the request: " + describeError(err), err);
    }
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
    if (text.size() > kMaxRequestBytes)
      return Error("the request is over " + std::to_string(kMaxRequestBytes) + " bytes", AnswerReason::TooLarge);
  }
}

std::string_view kindName(FileKind kind) {
  switch (kind) {
    case FileKind::File: return "file";
    case FileKind::Missing: return "missing";
    case FileKind::NoFolder: return "no-folder";
    case FileKind::Refused: break;
  }
  return "refused";
}

std::string textOf(std::string_view text) {
  std::string out;
  json::appendText(out, text);
  return out;
}

// What read and apps answer before their lists, written into `out`, and the
// JSON texts of their lists' elements, as stateMembers.
std::vector<std::string> readMembers(std::string& out, BlacklistRead& read, const Places& places) {
  const std::string& path = places.blacklist.file;
  std::vector<std::string> names = nameTexts(read, path);
  addText(out, "path", path);
  addNumber(out, "maxBytes", kBlacklistMaxBytes);
  appendFileMembers(out, read);
  return names;
}

std::vector<std::string> appsMembers(std::string& out, const PackageLines& lines) {
  // The first line that names a package is the one the page shows.
  std::vector<std::string> apps;
  std::unordered_set<std::string_view> seen;
  if (lines) {
    for (const PackageEntry& line : *lines) {
      if (!seen.insert(line.name).second) continue;
      std::string& text = apps.emplace_back("{");
      appendPackageMembers(text, line);
      text.push_back('}');
    }
  }
  addLiteral(out, "readable", lines ? "true" : "false");
  if (!lines) addText(out, "message", lines.error().what);
  return apps;
}

Answer readVerb(const json::Object& request, const Places& places) {
  return listAnswer(request, "names", [&](std::string& out) {
    BlacklistRead read = readBlacklist(places.blacklist);
    return readMembers(out, read, places);
  });
}

Answer appsVerb(const json::Object& request, const Places& places) {
  return listAnswer(request, "apps",
                    [&](std::string& out) { return appsMembers(out, readPackageLines(places.packages)); });
}

Answer openVerb(const json::Object&, const Places& places) {
  // Each file read once: the state's token is the one read gives.
  BlacklistRead read = readBlacklist(places.blacklist);
  const PackageLines lines = readPackageLines(places.packages);
  struct Part {
    std::string_view name;
    std::string_view key;
    std::string members;
    std::vector<std::string> elements;
    size_t count = 0;
  };
  Part parts[] = {{"read", "names", "{", {}}, {"apps", "apps", "{", {}}, {"state", "apps", "{", {}}};
  parts[0].elements = readMembers(parts[0].members, read, places);
  parts[1].elements = appsMembers(parts[1].members, lines);
  parts[2].elements = stateMembers(parts[2].members, read, lines, places);

  // The room the three lists share: the bound less everything around their
  // elements, and the line feed.
  size_t room = kMaxAnswerBytes - opening().size() - std::string_view("}\n").size();
  for (const Part& part : parts) {
    const size_t around = std::string_view(R"(,"":)").size() + part.name.size() + part.members.size() +
                          listFrameBytes(part.key, part.elements.size());
    room -= std::min(room, around);
  }
  // Shared out from the shortest list on: each takes what it needs up to
  // an equal share of what is left, and leaves the rest to the longer ones.
  size_t needs[std::size(parts)];
  for (size_t i = 0; i < std::size(parts); ++i) (void)fittingElements(parts[i].elements, 0, SIZE_MAX, &needs[i]);
  bool shared[std::size(parts)] = {};
  for (size_t left = std::size(parts); left > 0; --left) {
    size_t next = 0;
    while (shared[next]) ++next;
    for (size_t i = next + 1; i < std::size(parts); ++i)
      if (!shared[i] && needs[i] < needs[next]) next = i;
    shared[next] = true;
    size_t used = 0;
    parts[next].count = fittingElements(parts[next].elements, 0, room / left, &used);
    room -= used;
  }

  std::string out = opening();
  for (Part& part : parts) {
    addLiteral(out, part.name, part.members);
    completeWithList(out, part.key, part.elements, 0, part.count);
  }
  out.push_back('}');
  return {std::move(out), 0};
}

}  // namespace

bool isBackendName(std::string_view argumentZero) {
  // Without a slash the whole argument is compared; "/x/slxhelper-page" is compared from index 3
  // on.
  const size_t slash = argumentZero.rfind('/');
  return argumentZero.substr(slash == std::string_view::npos ? 0 : slash + 1) == kProgramName;
}

namespace {

// The program that `limit PROGRAM WORD` names, with its command line: the
// backend with one of its verbs, or the tool with one of the page's options.
std::optional<std::vector<std::string>> limitedProgram(std::string_view program, std::string_view word) {
  static constexpr std::string_view kVerbs[] = {"open", "read", "apps", "state", "save"};
  static constexpr std::string_view kOptions[] = {"-freeze", "-unfreeze", "-speedon", "-speedoff"};
  std::string_view name;
  if (program == "backend" && std::find(std::begin(kVerbs), std::end(kVerbs), word) != std::end(kVerbs))
    name = kProgramName;
  else if (program == "tool" && std::find(std::begin(kOptions), std::end(kOptions), word) != std::end(kOptions))
    name = "slxhelper";
  else
    return std::nullopt;
  std::string path(kModuleBin);
  path.append("/").append(name);
  return std::vector<std::string>{std::move(path), std::string(word)};
}

// `limit SECONDS PROGRAM WORD`: the program run for at most SECONDS, its
// output passed on, its status given back (kStoppedStatus when stopped).
// The page runs every program so: on a bridge that holds the page while a
// command runs, this is what gives the page back.
int limit(std::span<const std::string_view> args) {
  unsigned seconds = 0;
  const bool secondsRead = args.size() == 4 && !args[1].empty() && args[1].size() <= 3 &&
                           std::all_of(args[1].begin(), args[1].end(), [](char c) { return c >= '0' && c <= '9'; });
  if (secondsRead)
    for (const char digit : args[1]) seconds = seconds * 10 + static_cast<unsigned>(digit - '0');
  const std::optional<std::vector<std::string>> command =
      args.size() == 4 ? limitedProgram(args[2], args[3]) : std::nullopt;
  if (!secondsRead || seconds == 0 || seconds > kMaxLimitSeconds || !command) {
    Answer refused = badRequest("limit takes the seconds (1 to " + std::to_string(kMaxLimitSeconds) +
                                "), then backend and a verb or tool and an option");
    refused.line.push_back('\n');
    (void)writeAll(STDOUT_FILENO, refused.line, "standard output");
    return refused.status;
  }
  const Result<int> status = runBounded((*command)[0], *command, std::chrono::seconds(seconds), STDOUT_FILENO);
  if (status) return *status;
  // As a shell says it: not there, or there but not to be run.
  (void)writeAll(STDOUT_FILENO, status.error().what + "\n", "standard output");
  return status.error().kind.errnum() == ENOENT ? 127 : 126;
}

}  // namespace

int serve(std::span<const std::string_view> args) {
  if (!args.empty() && args[0] == "limit") return limit(args);
  Answer result;
  if (args.size() != 1) {
    result = badRequest("one verb is expected: open, read, apps, state or save");
  } else if (const Result<std::string> request = readRequest(); !request) {
    result = badRequest(request.error().what);
  } else {
    result = answer(args[0], *request);
  }
  // One write of the whole line; an answer that nobody could read was no
  // answer, whatever it said.
  result.line.push_back('\n');
  if (!writeAll(STDOUT_FILENO, result.line, "standard output")) return 1;
  return result.status;
}

Answer answer(std::string_view verb, std::string_view request, const Places& places) {
  Answer (*run)(const json::Object&, const Places&) = nullptr;
  if (verb == "read") run = readVerb;
  else if (verb == "apps") run = appsVerb;
  else if (verb == "state") run = stateVerb;
  else if (verb == "save") run = saveVerb;
  else if (verb == "open") run = openVerb;
  else return badRequest("unknown verb " + textOf(verb));

  json::Document doc;
  if (Result<void> parsed = json::parse(request, &doc); !parsed)
    return badRequest("the request: " + parsed.error().what);
  const auto* object = std::get_if<json::Object>(&doc.value.data);
  if (object == nullptr) return badRequest("the request is not a JSON object");
  return run(*object, places);
}

void appendFileMembers(std::string& out, const BlacklistRead& read) {
  addText(out, "file", kindName(read.kind));
  if (read.kind == FileKind::Refused) addText(out, "message", read.message);
  if (read.kind == FileKind::File) addText(out, "token", read.token);
  else addLiteral(out, "token", "null");
}

void appendPackageMembers(std::string& out, const PackageEntry& line) {
  addText(out, "name", line.name);
  addText(out, "uid", line.uid);
  addText(out, "kind", uidKind(line.uid));
}

std::vector<std::string> nameTexts(BlacklistRead& read, const std::string& path) {
  std::vector<std::string> texts;
  if (read.kind != FileKind::File || !read.list.Blacklist) return texts;
  const std::vector<std::string>& names = *read.list.Blacklist;
  for (const std::string& name : names) {
    texts.push_back(textOf(name));
    if (texts.back().size() <= kMaxElementBytes) continue;
    read.kind = FileKind::Refused;
    read.message = errorLine("read", path,
                             "name " + std::to_string(texts.size() - 1) + " is too long to show (" +
                                 std::to_string(name.size()) + " bytes)");
    return {};
  }
  return texts;
}

}  // namespace slx::page
