#include "ui/kit/QELLoginItemRow.h"

namespace lumivane {

QString qelAllowInLoginItemsTitle(const QELStrings& strings) {
    const auto pick = [&](const char* english, const char* chinese) {
        return QString::fromUtf8(strings.zh ? chinese : english);
    };
    return strings.systemMajor >= 15 ? pick("Allow in Login Items & Extensions…", "在「登录项与扩展」里允许…")
                                     : pick("Allow in Login Items…", "在「登录项」里允许…");
}

} // namespace lumivane
