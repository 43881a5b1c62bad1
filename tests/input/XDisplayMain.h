#pragma once
#include <string>

namespace lumivane::testkit {

// The private X server of this test binary, which the GUI application runs on (":N").
const std::string& testDisplay();

} // namespace lumivane::testkit
