#pragma once
// A test that needs a second process (one it can kill) starts its own binary again with a
// filter that runs only a helper test. The helper reports on descriptor 3 with a line.
#include <map>
#include <string>
#include <sys/types.h>

namespace lumivane::testkit {

// Starts this binary running only `test` (a --gtest_filter), with `variables` added to the
// environment, and waits up to `seconds` for its first line on descriptor 3. Returns its pid once
// that line is `ready`; otherwise kills it and returns -1. What it leaves in its TMPDIR goes with
// the running case (testing/CaseIsolation.h).
pid_t startSelfHelper(const std::string& test, const std::map<std::string, std::string>& variables,
                      int seconds = 60);
// In the helper: says `line` to the test that started it.
bool tellParent(const std::string& line);
// In the helper: joins the parent's network namespace (each test process has its own), where its
// X servers and receivers are reachable. Call before any thread that talks to them exists.
bool joinParentNetwork();

} // namespace lumivane::testkit
