#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// The text without white space and line ends at either end.
std::string trimmedText(std::string_view text);

// "under 100 bytes", "100 bytes-10 KB" or "over 10 KB": how large a clipboard text is, for logs
// that must not show the text.
std::string clipboardSizeClass(size_t bytes);

} // namespace lumivane
