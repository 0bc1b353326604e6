#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>

namespace platform {

// Pictures for the demo, tour and tests, painted here (nothing is
// downloaded): playground scenes with a caption. The same seed paints the
// same picture.
namespace DemoPictures {

[[nodiscard]] QImage paint(int seed, const QSize &size = {1200, 900});

// Writes `count` pictures as JPEG files into `folder` (made when missing),
// a day apart, newest last; a folder that already holds pictures is left as
// it is. Answers the files of the folder's pictures.
QStringList seed(const QString &folder, int count = 12);

} // namespace DemoPictures

} // namespace platform
