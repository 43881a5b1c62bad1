#include "ui/kit/QELLoginItemRow.h"

namespace lumivane {

QString qelAllowInLoginItemsTitle(const QELStrings& strings) {
    return strings.texts()(strings.systemMajor >= 15 ? "settings.general.allow_login_items_extensions"
                                                     : "settings.general.allow_login_items");
}

} // namespace lumivane
