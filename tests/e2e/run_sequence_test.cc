// The run as a whole: the sample road with --freeze.
#include <gtest/gtest.h>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

TEST(RunSequence, FreezeRoadWithOneOfTwoNamesInstalled) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = R"({"blacklist":["com.example.chat","com.example.gone"]})",
                      .freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.keep","0#com.example.gone"]})"});
  device.write("/sys/fs/cgroup/uid_10123/pid_77/cgroup.freeze", "0");

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "com.example.chat uid:10123\n"
                         "Now processing:/sys/fs/cgroup/uid_10123/pid_77\n"
                         "Freeze,nowWhiteList:\n"
                         "[0#com.keep]\n");
  EXPECT_EQ(device.read("/sys/fs/cgroup/uid_10123/pid_77/cgroup.freeze"), "1");
  EXPECT_EQ(device.read(kFreezerConfig),
            R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)"
            R"("whiteAppSet":["0#com.keep"],"whiteProcessSet":null})");
}

}  // namespace
}  // namespace slx::e2e
