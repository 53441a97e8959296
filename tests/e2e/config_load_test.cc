// Loading the blacklist and the freezer configuration: every failure ends the
// run with one UTC-stamped line on standard error and exit status 1, before
// anything is changed; the texts that stand for an empty blacklist run on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

using ::slx::e2e::PrintTo;  // found with the cases of the tables below

// Marks a file that stands as a folder on the device.
constexpr const char* kFolder = "<folder>";

struct LoadFailure {
  const char* name;
  const char* blacklist;  // nullptr: missing
  const char* freezer;    // nullptr: missing
  std::string message;    // after the stamp
  bool unprivileged = false;
};

class FatalLoad : public testing::TestWithParam<LoadFailure> {};

void place(const Device& device, std::string_view path, const char* content) {
  if (content == nullptr) return;
  if (std::string_view(content) == kFolder) {
    device.mkdir(path);
  } else {
    device.write(path, content);
  }
}

TEST_P(FatalLoad, EndsWithOneStampedLineInUtcAndChangesNothing) {
  SLX_REQUIRE_SANDBOX();
  const LoadFailure& c = GetParam();
  Device device;
  place(device, kBlacklist, c.blacklist);
  place(device, kFreezerConfig, c.freezer);
  // Everything else a run with every option could touch.
  device.write(kAdvanceConfig, R"({"speedMode":false})");
  device.write(kPackages, "com.example.chat 10123 0 /data/user/0/com.example.chat default 3003 0 1\n");
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze", "0");
  RunOptions options;
  if (c.unprivileged) {
    ASSERT_EQ(::chmod(device.host(kBlacklist).c_str(), 0600), 0);
    options.asUid = 1000;
  }
  // Fourteen hours ahead of UTC: a local stamp would show another hour and
  // mostly another day. A POSIX rule needs no zone files in the sandbox.
  options.env = {{"TZ", "XYZ-14"}};
  const auto before = device.snapshot();

  const std::time_t start = std::time(nullptr);
  const RunResult run = runTool(device, {"--freeze", "--unfreeze", "--speedon", "--speedoff"}, options);
  const std::time_t end = std::time(nullptr);

  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(device.snapshot(), before);

  std::smatch stamp;
  const std::regex line(R"((\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([^\n]*)\n)");
  ASSERT_TRUE(std::regex_match(run.err, stamp, line)) << run.err;
  EXPECT_EQ(stamp[7].str(), c.message);
  std::tm parts{};
  parts.tm_year = std::stoi(stamp[1]) - 1900;
  parts.tm_mon = std::stoi(stamp[2]) - 1;
  parts.tm_mday = std::stoi(stamp[3]);
  parts.tm_hour = std::stoi(stamp[4]);
  parts.tm_min = std::stoi(stamp[5]);
  parts.tm_sec = std::stoi(stamp[6]);
  const std::time_t written = ::timegm(&parts);
  EXPECT_GE(written, start - 2) << run.err;
  EXPECT_LE(written, end + 2) << run.err;
}

constexpr const char* kGoodBlacklist = R"({"blacklist":["com.example.chat"]})";
constexpr const char* kGoodFreezer = R"({"whiteAppSet":["0#com.other"]})";
const std::string kBlacklistPath(kBlacklist);
const std::string kFreezerPath(kFreezerConfig);

INSTANTIATE_TEST_SUITE_P(
    Files, FatalLoad,
    testing::Values(
        // The freezer configuration is never opened: missing, or unreadable, it isn't named.
        LoadFailure{"BlacklistMissing", nullptr, nullptr, "open " + kBlacklistPath + ": no such file or directory"},
        LoadFailure{"BlacklistMissingFreezerBroken", nullptr, "{", "open " + kBlacklistPath + ": no such file or directory"},
        LoadFailure{"BlacklistNotPermitted", kGoodBlacklist, kGoodFreezer, "open " + kBlacklistPath + ": permission denied",
                    true},
        LoadFailure{"BlacklistIsAFolder", kFolder, kGoodFreezer, "read " + kBlacklistPath + ": is a directory"},
        LoadFailure{"BlacklistEmpty", "", kGoodFreezer, "unexpected end of JSON input"},
        LoadFailure{"BlacklistBlanksOnly", " \n\t\r\n  ", kGoodFreezer, "unexpected end of JSON input"},
        LoadFailure{"BlacklistCutShort", R"({"blacklist":["com.a")", kGoodFreezer, "unexpected end of JSON input"},
        LoadFailure{"BlacklistByteOrderMark", "\xEF\xBB\xBF{\"blacklist\":[]}", kGoodFreezer,
                    "invalid character '\xC3\xAF' looking for beginning of value"},
        LoadFailure{"BlacklistSecondObject", "{} {}", kGoodFreezer, "invalid character '{' after top-level value"},
        LoadFailure{"BlacklistSingleText", R"({"blacklist":"com.a"})", kGoodFreezer,
                    "cannot unmarshal string into APPList.blacklist of type list of text"},
        LoadFailure{"BlacklistNumberInList", R"({"blacklist":["com.a",7]})", kGoodFreezer,
                    "cannot unmarshal number into APPList.blacklist of type text"},
        LoadFailure{"BlacklistTopLevelArray", "[]", kGoodFreezer, "cannot unmarshal array into APPList of type object"},
        // A syntax error anywhere wins over a type mismatch before it.
        LoadFailure{"MismatchThenSyntaxError", R"({"blacklist":"x",})", kGoodFreezer,
                    "invalid character '}' looking for beginning of object key string"},
        LoadFailure{"FreezerMissing", kGoodBlacklist, nullptr, "open " + kFreezerPath + ": no such file or directory"},
        LoadFailure{"FreezerIsAFolder", kGoodBlacklist, kFolder, "read " + kFreezerPath + ": is a directory"},
        LoadFailure{"FreezerEmpty", kGoodBlacklist, "", "unexpected end of JSON input"},
        LoadFailure{"FreezerModeNumber", kGoodBlacklist, R"({"freezeMode":3})",
                    "cannot unmarshal number into FreezerSetting.freezeMode of type text"}),
    CaseName());

// Texts that give an empty blacklist, or a blacklist under another spelling
// of its key: the run goes on to its end.
struct RunOnCase {
  const char* name;
  const char* blacklist;
  bool chatListed;  // the blacklist names com.example.chat
};

class LoadRunsOn : public testing::TestWithParam<RunOnCase> {};

TEST_P(LoadRunsOn, FreezesWhatTheBlacklistNames) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = GetParam().blacklist,
                      .freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.other"]})"});

  const RunResult run = runTool(device, {"--freeze"});

  const bool chat = GetParam().chatListed;
  EXPECT_EQ(run.out, std::string(kBanner) + (chat ? "com.example.chat uid:10123\n"
                                                    "open /sys/fs/cgroup/uid_10123: no such file or directory\n"
                                                  : "") +
                         "Freeze,nowWhiteList:\n" + (chat ? "[0#com.other]\n" : "[0#com.example.chat 0#com.other]\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kFreezerConfig),
            std::string(R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)") +
                (chat ? R"("whiteAppSet":["0#com.other"],)" : R"("whiteAppSet":["0#com.example.chat","0#com.other"],)") +
                R"("whiteProcessSet":null})");
}

INSTANTIATE_TEST_SUITE_P(
    Blacklists, LoadRunsOn,
    testing::Values(RunOnCase{"TopLevelNull", " null\n", false}, RunOnCase{"EmptyObject", "{}", false},
                    RunOnCase{"ListNull", R"({"blacklist":null})", false},
                    RunOnCase{"ListEmpty", "{\n  \"blacklist\": []\n}\n", false},
                    RunOnCase{"UnknownMembersOnly", R"({"whitelist":["com.example.chat"],"n":{"a":[1,2]}})", false},
                    RunOnCase{"KeyInCapitals", R"({"BLACKLIST":["com.example.chat"]})", true},
                    RunOnCase{"KeyWithKelvinSign", "{\"blac\xE2\x84\xAAlist\":[\"com.example.chat\"]}", true},
                    // The last of two lists counts.
                    RunOnCase{"KeyTwiceLastEmpty", R"({"blacklist":["com.example.chat"],"blacklist":[]})", false},
                    RunOnCase{"KeyTwiceLastNamesIt", R"({"blacklist":[],"Blacklist":["com.example.chat"]})", true}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
