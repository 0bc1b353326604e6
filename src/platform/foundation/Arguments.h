#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// "--name VALUE" taken out of the command-line arguments; a null string when
// the option is absent or has no value.
[[nodiscard]] QString takeOption(QStringList &arguments, const QString &name);

} // namespace platform
