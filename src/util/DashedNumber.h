#pragma once

#include <QString>

// A phone number as the profile and the contacts list show it: a dash after
// the third and the seventh character ("13800000001" → "138-0000-0001");
// shorter texts get the dashes that fit.
[[nodiscard]] QString dashedNumber(const QString &number);
