/*
 * Runs the whole host check on a fake platform and changes one thing about how the host is shared
 * in each test. Both tests expect exactly one finding, a warning, and exit status 1. Since the
 * list must hold that finding alone, a new finding that the plain worked host also raises would
 * fail both.
 */
#include "check/umask_findings.h"
#include "check/shared_directory_findings.h"

#include <gtest/gtest.h>

#include "builder/worked_host.h"
#include "check/check_report.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

// The worked host, checked as a whole, so that each finding about how
// the host is shared is seen where the operator sees it.
class SharedHostCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    worked_host::lay_out(platform_, worked_host::settings_text(worked_host::kWorkedLines));
  }
  // Checks the platform as it stands at the call, so a test can change the host and check again.
  CheckReport check() { return check_host(platform_, {std::nullopt, HostRules{}}); }
  FakePlatform platform_;
};

TEST_F(SharedHostCheck, AUmaskThatTakesTheWriteBitIsAWarning) {
  platform_.set_new_files_read_only(true);
  const CheckReport report = check();
  ASSERT_EQ(report.findings.list().size(), 1u);
  EXPECT_EQ(report.findings.list()[0].severity, Severity::kWarning);
  EXPECT_NE(report.findings.list()[0].text.find("umask"), std::string::npos);
  EXPECT_EQ(report.findings.exit_status(), 1);

  // With the setting undone the list must be empty, which ties the warning to the umask alone.
  platform_.set_new_files_read_only(false);
  EXPECT_TRUE(check().findings.list().empty());
}

TEST_F(SharedHostCheck, ADisplayDirectoryThatEveryUserMayWriteIsAWarning) {
  platform_.set_open_to_every_user("C:\\NORVEL\\DISPLAY");
  const CheckReport report = check();
  ASSERT_EQ(report.findings.list().size(), 1u);
  EXPECT_EQ(report.findings.list()[0].severity, Severity::kWarning);
  EXPECT_TRUE(report.findings.list()[0].text.starts_with(
      "C:\\NORVEL\\DISPLAY lets every user create files in it"))
      << report.findings.list()[0].text;
  EXPECT_EQ(report.findings.exit_status(), 1);
}

}  // namespace
}  // namespace sundial
