/*
 * Turns one request into one line of JSON and an exit status. serve takes the verb from the
 * command line and the request from standard input; answer parses the request and hands its object
 * to the verb's handler. The two handlers here check the request, read the blacklist or the
 * package list, and build their text in one string: the opening, their own members, then the
 * elements through pagedAnswer. A list that can't be read is still reported in an ordinary answer
 * with status 0.
 */
#include "page/page.h"

#include <unistd.h>

#include <cerrno>
#include <unordered_set>
#include <variant>
#include <vector>

#include "json/parser.h"
#include "json/writer.h"
#include "page/packages.h"
#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/output.h"

namespace slx::page {
namespace {

// Reads standard input whole, up to kMaxRequestBytes.
Failure readRequest(std::string* text) {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(STDIN_FILENO, chunk, sizeof chunk); });
    if (n < 0) return "can't read the request: " + describeError(errno);
    if (n == 0) return std::nullopt;
    text->append(chunk, static_cast<size_t>(n));
    // Checked after the append, so the text may pass the bound by up to one chunk before it is
    // refused; exactly 4194304 bytes still pass.
    if (text->size() > kMaxRequestBytes)
      return "the request is over " + std::to_string(kMaxRequestBytes) + " bytes";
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

}  // namespace

bool isBackendName(std::string_view argumentZero) {
  // Without a slash the whole argument is compared; "/x/slxhelper-page" is compared from index 3
  // on.
  const size_t slash = argumentZero.rfind('/');
  return argumentZero.substr(slash == std::string_view::npos ? 0 : slash + 1) == kProgramName;
}

int serve(std::span<const std::string_view> args) {
  Answer result;
  std::string request;
  // Checked before standard input is touched, so a wrong command line is answered without waiting
  // for a request.
  if (args.size() != 1) {
    result = badRequest("one verb is expected: read, apps, state or save");
  } else if (Failure failure = readRequest(&request)) {
    result = badRequest(*failure);
  } else {
    result = answer(args[0], request);
  }
  printLine(result.line);
  return result.status;
}

Answer answer(std::string_view verb, std::string_view request, const Places& places) {
  Answer (*run)(const json::Object&, const Places&) = nullptr;
  // The verb is settled before the request is parsed, so an unknown verb is the error reported
  // even when the request is malformed too.
  if (verb == "read") run = readVerb;
  else if (verb == "apps") run = appsVerb;
  else if (verb == "state") run = stateVerb;
  else if (verb == "save") run = saveVerb;
  else return badRequest("unknown verb " + textOf(verb));

  json::Document doc;
  if (Failure failure = json::parse(request, &doc)) return badRequest("the request: " + *failure);
  // Points into `doc`, which has to outlive the handler's call.
  const auto* object = std::get_if<json::Object>(&doc.value.data);
  if (object == nullptr) return badRequest("the request is not a JSON object");
  return run(*object, places);
}

// Every member starts with a comma, so `out` must already hold one.
void appendFileMembers(std::string& out, const BlacklistRead& read) {
  out.append(R"(,"file":)").append(textOf(kindName(read.kind)));
  if (read.kind == FileKind::Refused) out.append(R"(,"message":)").append(textOf(read.message));
  out.append(R"(,"token":)");
  if (read.kind == FileKind::File) json::appendText(out, read.token);
  else out.append("null");
}

void refuseOverlongNames(BlacklistRead& read, const std::string& path) {
  if (read.kind != FileKind::File || !read.list.Blacklist) return;
  const std::vector<std::string>& names = *read.list.Blacklist;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string text;
    json::appendText(text, names[i]);
    // The bound is on the JSON form, quotes and escapes included, while the message gives the raw
    // size: 100000 bytes of U+0001 take 600002 bytes as JSON.
    if (text.size() <= kMaxElementBytes) continue;
    read.kind = FileKind::Refused;
    read.message = errorLine("read", path,
                             "name " + std::to_string(i) + " is too long to show (" + std::to_string(names[i].size()) +
                                 " bytes)");
    return;
  }
}

Answer readVerb(const json::Object& request, const Places& places) {
  size_t from = 0;
  if (Failure failure = listStart(request, &from)) return badRequest(*failure);
  const std::string path = places.blacklist.file();
  BlacklistRead read = readBlacklist(places.blacklist);
  // Has to come before the answer is built: it can change the kind, and the kind decides whether
  // the token and the names are shown.
  refuseOverlongNames(read, path);

  std::string out = opening();
  out.append(R"(,"path":)").append(textOf(path));
  out.append(R"(,"maxBytes":)").append(std::to_string(kBlacklistMaxBytes));
  appendFileMembers(out, read);
  // A named vector, so both arms of the choice below are lvalues and `names` binds without a copy.
  // A file with no blacklist member ends up here as well.
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& names =
      read.kind == FileKind::File && read.list.Blacklist ? *read.list.Blacklist : kNone;
  if (Failure failure = pagedAnswer(out, "names", names.size(), from, [&names](size_t i) { return textOf(names[i]); }))
    return failedAnswer(*failure);
  return {std::move(out), 0};
}

Answer appsVerb(const json::Object& request, const Places& places) {
  size_t from = 0;
  if (Failure failure = listStart(request, &from)) return badRequest(*failure);
  const Result<std::vector<PackageEntry>> lines = readPackageLines(places.packages);
  const Failure failure = lines.failure();

  // The first line that names a package is the one the page shows.
  std::vector<const PackageEntry*> apps;
  // These views and the pointers in `apps` refer to strings inside `lines`, which must stay alive
  // and unchanged until the answer is built. Of "com.a 10123" and a later "com.a 10999" only the
  // first is kept.
  std::unordered_set<std::string_view> seen;
  if (lines) {
    for (const PackageEntry& line : *lines)
      if (seen.insert(line.name).second) apps.push_back(&line);
  }

  std::string out = opening();
  out.append(R"(,"readable":)").append(failure ? "false" : "true");
  if (failure) out.append(R"(,"message":)").append(textOf(*failure));
  const auto element = [&apps](size_t i) {
    std::string text = R"({"name":)";
    json::appendText(text, apps[i]->name);
    text.append(R"(,"uid":)");
    json::appendText(text, apps[i]->uid);
    text.append(R"(,"kind":)");
    json::appendText(text, uidKind(apps[i]->uid));
    text.push_back('}');
    return text;
  };
  if (Failure tooLong = pagedAnswer(out, "apps", apps.size(), from, element)) return failedAnswer(*tooLong);
  return {std::move(out), 0};
}

}  // namespace slx::page
