// The run as a whole: the sample road with --freeze, and every option at once
// on a device laid out as a phone has it.
#include <gtest/gtest.h>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// Of the two blacklisted names only com.example.chat gets a uid line in the expected output.
// com.example.gone prints nothing, yet its entry must leave the whitelist too, which ends as
// 0#com.keep alone.
TEST(RunSequence, FreezeRoadWithOneOfTwoNamesInstalled) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = R"({"blacklist":["com.example.chat","com.example.gone"]})",
                      .freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.keep","0#com.example.gone"]})"});
  // The uid group's own switch starts at 0 and stays 0 in the expected snapshot; only the one in
  // the pid_ folder below it may change.
  device.write("/sys/fs/cgroup/uid_10123/cgroup.freeze", "0");
  device.write("/sys/fs/cgroup/uid_10123/pid_77/cgroup.freeze", "0");
  // Taken before the run and then edited entry by entry, so the edits below are the full list of
  // permitted changes. A file created, removed or altered elsewhere makes the last comparison
  // fail.
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "com.example.chat uid:10123\n"
                         "Now processing:/sys/fs/cgroup/uid_10123/pid_77\n"
                         "Freeze,nowWhiteList:\n"
                         "[0#com.keep]\n");
  // The group frozen, both entries out of the whitelist; nothing else touched.
  expected["/sys/fs/cgroup/uid_10123/pid_77/cgroup.freeze"] = "1";
  // The input held whiteAppSet alone, but the saved text carries all six members that savedFreezer
  // writes, the other five as null or an empty string.
  expected[std::string(kFreezerConfig)] = savedFreezer(R"(["0#com.keep"])");
  EXPECT_EQ(device.snapshot(), expected);
}

TEST(RunSequence, EveryOptionOnARealisticDevice) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  // The inputs mix what the run must tell apart: a blacklisted name with no package line, the same
  // package under the prefixes 0# and 10#, and JSON members such as version and doze that must
  // survive the rewrite.
  writeFiles(device,
             {.blacklist = "{\n  \"blacklist\": [\n    \"org.example.messenger\",\n    \"net.example.social\",\n"
                           "    \"org.example.notinstalled\"\n  ]\n}\n",
              .freezer = R"({"blackPendingSet":[{"pkg":"org.example.mail","t":1.5}],"freezeMode":"cgroupv2",)"
                         R"("ongoingAppSet":["0#org.example.music"],"playAppSet":[],)"
                         R"("whiteAppSet":["0#org.example.messenger","0#com.android.systemui",)"
                         R"("0#org.example.notinstalled","10#org.example.messenger"],)"
                         R"("whiteProcessSet":["org.example.messenger:push"],"version":3})",
              .advance = R"({"speedMode":false,"doze":true})",
              .packages =
                  "com.android.systemui 10090 0 /data/user_de/0/com.android.systemui "
                  "platform:privapp:targetSdkVersion=33 1065,3002,3003 0 1\n"
                  "org.example.messenger 10245 1 /data/user/0/org.example.messenger "
                  "default:targetSdkVersion=31 3002,3003 0 3118\n"
                  "org.example.mail 10246 0 /data/user/0/org.example.mail default:targetSdkVersion=33 3003 0 2\n"
                  "net.example.social 10301 0 /data/user/0/net.example.social default:targetSdkVersion=34 "
                  "3002,3003 0 7\n"});
  const std::string messenger = "/sys/fs/cgroup/uid_10245";
  device.write(messenger + "/cgroup.freeze", "0\n");
  device.write(messenger + "/cgroup.procs", "");
  device.write(messenger + "/pid_3120/cgroup.freeze", "0\n");
  device.write(messenger + "/pid_3120/cgroup.procs", "3120\n");
  // One group starts thawed and this one already frozen. Both get processed in both passes and
  // both end at 0, so the starting value makes no difference.
  device.write(messenger + "/pid_3188/cgroup.freeze", "1\n");
  device.write(messenger + "/pid_3188/cgroup.procs", "3188\n3190\n");
  device.write("/sys/fs/cgroup/uid_10246/pid_500/cgroup.freeze", "0\n");  // not blacklisted
  // net.example.social runs no process: it has no uid group.
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze", "--unfreeze", "--speedon", "--speedoff"});

  // Each group shows up twice, once for the freeze and once for the unfreeze. sortGroupBlocks puts
  // equal blocks side by side, so the listing reads 3120, 3120, 3188, 3188 whatever order the
  // groups were visited in.
  EXPECT_EQ(sortGroupBlocks(run.out),
            std::string(kBanner) +
                "org.example.messenger uid:10245\n"
                "Now processing:/sys/fs/cgroup/uid_10245/pid_3120\n"
                "Now processing:/sys/fs/cgroup/uid_10245/pid_3120\n"
                "Now processing:/sys/fs/cgroup/uid_10245/pid_3188\n"
                "Now processing:/sys/fs/cgroup/uid_10245/pid_3188\n"
                "net.example.social uid:10301\n"
                "open /sys/fs/cgroup/uid_10301: no such file or directory\n"
                "open /sys/fs/cgroup/uid_10301: no such file or directory\n"
                "speedmode turn on\n"
                "speedmode turn off\n"
                "Freeze,nowWhiteList:\n"
                "[0#com.android.systemui 10#org.example.messenger]\n"
                "Unfreeze,nowWhiteList:\n"
                "[0#org.example.messenger 0#com.android.systemui 0#org.example.notinstalled 10#org.example.messenger "
                "0#net.example.social]\n");
  // The missing group of net.example.social is reported on standard output, once per pass. It
  // neither reaches standard error nor changes the exit status.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Frozen, then thawed; the whitelist ends with the addition's result.
  expected[messenger + "/pid_3120/cgroup.freeze"] = "0";
  // The setup wrote "1\n" here; the expected text is a bare 0, because the tool's write replaces
  // the old content, newline included.
  expected[messenger + "/pid_3188/cgroup.freeze"] = "0";
  // Switched on and then off, the text must equal the input byte for byte, with doze still in its
  // place.
  expected[std::string(kAdvanceConfig)] = R"({"speedMode":false,"doze":true})";
  // The unfreeze builds on the whitelist as it was before the freeze: the four old entries keep
  // their order and only 0#net.example.social is appended. Had it started from the freeze's result
  // of two entries, 0#org.example.messenger would stand after 10#org.example.messenger.
  expected[std::string(kFreezerConfig)] =
      R"({"blackPendingSet":[{"pkg":"org.example.mail","t":1.5}],"freezeMode":"cgroupv2",)"
      R"("ongoingAppSet":["0#org.example.music"],"playAppSet":[],)"
      R"("whiteAppSet":["0#org.example.messenger","0#com.android.systemui","0#org.example.notinstalled",)"
      R"("10#org.example.messenger","0#net.example.social"],)"
      R"("whiteProcessSet":["org.example.messenger:push"],"version":3})";
  EXPECT_EQ(device.snapshot(), expected);
}

// A reader that is gone before the first line (a script that stopped
// reading, `| head -n 0`): every line is lost, the work is not.
TEST(RunSequence, ClosedStandardOutputChangesNothingButTheOutput) {
  SLX_REQUIRE_SANDBOX();
  // Two packages with three groups between them, so that a run giving up at its first lost line
  // would leave groups unfrozen.
  auto makeDevice = [](const Device& d) {
    writeFiles(d, {.blacklist = R"({"blacklist":["com.example.chat","com.example.mail"]})"});
    d.write(std::string(kPackages),
            "com.example.chat 10123 0 /data/user/0/com.example.chat default 3003 0 1\n"
            "com.example.mail 10124 0 /data/user/0/com.example.mail default 3003 0 1\n");
    d.write("/sys/fs/cgroup/uid_10123/pid_7/cgroup.freeze", "0");
    d.write("/sys/fs/cgroup/uid_10123/pid_8/cgroup.freeze", "0");
    d.write("/sys/fs/cgroup/uid_10124/pid_9/cgroup.freeze", "0");
  };
  // Two devices with the same content, one for each run, so that neither run sees the other's
  // changes and the trees can be compared directly.
  Device listened;
  Device deaf;
  makeDevice(listened);
  makeDevice(deaf);
  const std::vector<std::string> args = {"--freeze", "--speedon"};

  const RunResult toTheEnd = runTool(listened, args);
  RunOptions options;
  options.stdoutClosed = true;
  const RunResult closed = runTool(deaf, args, options);

  EXPECT_EQ(toTheEnd.status, 0);
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
  EXPECT_EQ(deaf.snapshot(), listened.snapshot());
  // Equal snapshots would also result if neither run had done anything; this checks that the
  // second package's group was really frozen.
  EXPECT_EQ(deaf.read("/sys/fs/cgroup/uid_10124/pid_9/cgroup.freeze"), "1");
}

}  // namespace
}  // namespace slx::e2e
