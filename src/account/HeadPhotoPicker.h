#pragma once

#include <QImage>

#include <functional>

namespace platform {
class ViewController;
} // namespace platform

namespace HeadPhotoPicker {

// The "更换头像" sheet ("拍照", "从相册中选择", "取消"), then the chosen
// picker over `screen` with a square crop. `picked` runs on the main thread
// once the picker is closing; cancelling either changes nothing.
void askAndPresent(platform::ViewController *screen, std::function<void(const QImage &picture)> picked);

} // namespace HeadPhotoPicker
