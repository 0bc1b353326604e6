/*
 * Finds the first exact match of the name and takes whatever follows it, even another option.
 */
#include "platform/foundation/Arguments.h"

namespace platform {

QString takeOption(QStringList &arguments, const QString &name)
{
    const int at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    const auto value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

} // namespace platform
