// The whitelist update and the save of the freezer configuration as a run
// shows them: the new whitelist printed and saved, both updates starting
// from the whitelist as loaded, the exact bytes saved and the members the
// tool doesn't know. Which entries go and come is the unit table's
// (src/config/whitelist_test.cc); a save that fails is a row of the fault
// matrix.
#include <gtest/gtest.h>

#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

struct UpdateCase {
  const char* name;
  const char* blacklist;
  const char* freezer;
  std::vector<std::string> args;
  std::string out;    // after the banner
  std::string saved;  // the freezer configuration afterwards
};

class Update : public testing::TestWithParam<UpdateCase> {};

// No blacklisted package is installed: a package that isn't installed is
// taken out and put back like one that is.
TEST_P(Update, SavesAndPrintsTheNewWhitelist) {
  SLX_REQUIRE_SANDBOX();
  const UpdateCase& c = GetParam();
  Device device;
  writeFiles(device, {.blacklist = c.blacklist, .freezer = c.freezer,
                      .packages = "com.android.shell 2000 0 /data/user_de/0/com.android.shell platform 3002 0 1\n"});
  auto expected = device.snapshot();

  const RunResult run = runTool(device, c.args);

  EXPECT_EQ(run.out, std::string(kBanner) + c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expected[std::string(kFreezerConfig)] = c.saved;
  EXPECT_EQ(device.snapshot(), expected);
}

constexpr const char* kAB = R"({"blacklist":["com.a","com.b"]})";

INSTANTIATE_TEST_SUITE_P(
    Whitelists, Update,
    testing::Values(
        // Which entries go and come, in what order, and absent against empty
        // lists are the unit table's; here one fixture per update that
        // touches several of those rules at once, and both updates together.
        UpdateCase{"FreezeRemovesEveryCopy", kAB,
                   R"({"whiteAppSet":["0#com.a","0#com.x","0#com.a","0#com.x","10#com.a","0#Com.A","0#com.b"]})",
                   {"--freeze"}, "Freeze,nowWhiteList:\n[0#com.x 0#com.x 10#com.a 0#Com.A]\n",
                   savedFreezer(R"(["0#com.x","0#com.x","10#com.a","0#Com.A"])")},
        UpdateCase{"UnfreezeAppendsWhatIsMissingInBlacklistOrder", R"({"blacklist":["com.c","com.a","com.b","com.c"]})",
                   R"({"whiteAppSet":["0#com.a","0#com.x","0#com.x","10#com.b"]})", {"--unfreeze"},
                   "Unfreeze,nowWhiteList:\n[0#com.a 0#com.x 0#com.x 10#com.b 0#com.c 0#com.b 0#com.c]\n",
                   savedFreezer(R"(["0#com.a","0#com.x","0#com.x","10#com.b","0#com.c","0#com.b","0#com.c"])")},
        // Both start from the whitelist as loaded; the file ends with the addition's result.
        UpdateCase{"BothOptions", kAB, R"({"whiteAppSet":["0#com.b","0#com.x"]})", {"--unfreeze", "--freeze"},
                   "Freeze,nowWhiteList:\n[0#com.x]\nUnfreeze,nowWhiteList:\n[0#com.b 0#com.x 0#com.a]\n",
                   savedFreezer(R"(["0#com.b","0#com.x","0#com.a"])")},
        // Names planted in the blacklist reach the terminal quoted; the file
        // gets them as before, escaped the JSON way.
        UpdateCase{"PlantedNamesArePrintedQuoted",
                   R"({"blacklist":["com.a\u001b]52;c;aGk=\u0007","x\nspeedmode turn on","com.b\u001b[2J"]})",
                   R"({"whiteAppSet":["0#com.keep"]})", {"--unfreeze"},
                   "Unfreeze,nowWhiteList:\n"
                   R"([0#com.keep "0#com.a\x1b]52;c;aGk=\a" "0#x\nspeedmode turn on" "0#com.b\x1b[2J"])" "\n",
                   savedFreezer(R"(["0#com.keep","0#com.a\u001b]52;c;aGk=\u0007","0#x\nspeedmode turn on","0#com.b\u001b[2J"])")}),
    CaseName());

TEST(Whitelist, NeitherOptionLeavesTheFileAlone) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.freezer = "{\n  \"whiteAppSet\": [\"0#com.example.chat\"],\n  \"x\": 1\n}\n"});
  const auto before = device.snapshot();

  const RunResult run = runTool(device, {});

  EXPECT_EQ(run.out, std::string(kBanner) + "com.example.chat uid:10123\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.snapshot(), before);
}

// An indented host file: saved as one compact line without a line feed at
// its end, the record's members first, then every member the tool doesn't
// know as it stood, in file order, duplicates and all.
TEST(Whitelist, SaveIsCompactAndKeepsUnknownMembersInOrder) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(kFreezerConfig, "{\n"
                               "  \"zeta\" : 1,\n"
                               "  \"freezeMode\": \"auto\",\n"
                               "  \"alpha\": { \"b\" : [ 1, 2.50, 1E3 ], \"a\": \"two  blanks\\u0041\" },\n"
                               "  \"WhiteAppSet\": [\"0#com.example.chat\", \"0#com.x\"],\n"
                               "  \"playAppSet\": null,\n"
                               "  \"zeta\": \"again\",\n"
                               "  \"blackPendingSet\": [1.0, {\"k\": 2, \"K\": \"<&>\"}]\n"
                               "}\n");

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.out, std::string(kBanner) +
                         "com.example.chat uid:10123\n"
                         "open /sys/fs/cgroup/uid_10123: no such file or directory\n"
                         "Freeze,nowWhiteList:\n"
                         "[0#com.x]\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kFreezerConfig),
            R"({"blackPendingSet":[1,{"K":"\u003c\u0026\u003e","k":2}],"freezeMode":"auto","ongoingAppSet":null,)"
            R"("playAppSet":null,"whiteAppSet":["0#com.x"],"whiteProcessSet":null,)"
            R"("zeta":1,"alpha":{"b":[1,2.50,1E3],"a":"two  blanks\u0041"},"zeta":"again"})");
}

}  // namespace
}  // namespace slx::e2e
