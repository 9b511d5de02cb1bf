#include "check/user_findings.h"

#include <gtest/gtest.h>

#include "builder/worked_host.h"
#include "check/check_report.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

// The worked host, checked as a whole as root and as its own user: the
// note is the only difference, and it changes no status.
TEST(UserCheck, ACheckAsRootNotesThatTheRunBelongsToTheHostsOwnUser) {
  FakePlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
  platform.set_privileged(true);
  const CheckReport as_root = check_host(platform, {std::nullopt, HostRules{}});
  ASSERT_EQ(as_root.findings.list().size(), 1u);
  EXPECT_EQ(as_root.findings.list()[0].severity, Severity::kNote);
  EXPECT_NE(as_root.findings.list()[0].text.find("as the host's own user"), std::string::npos);
  EXPECT_EQ(as_root.findings.exit_status(), 0);

  platform.set_privileged(false);
  EXPECT_TRUE(check_host(platform, {std::nullopt, HostRules{}}).findings.list().empty());
}

}  // namespace
}  // namespace sundial
