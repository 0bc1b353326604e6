#pragma once

#include <QImage>

#include <functional>

namespace platform {
class ViewController;
} // namespace platform

// One picture from the camera or the photo library, presented modally over
// `screen` with an empty title; `squareCrop` crops it square as the head
// photo editor does. `picked` runs on the main thread once the picker has
// closed, never when it was cancelled.
namespace HeadPhotoPicker {

enum class Source { Camera, Library };

void present(platform::ViewController *screen, Source source, std::function<void(const QImage &picture)> picked,
             bool squareCrop = true);

// The "更换头像" sheet ("拍照", "从相册中选择", "取消"), then the chosen
// picker with a square crop; cancelling either changes nothing.
void askAndPresent(platform::ViewController *screen, std::function<void(const QImage &picture)> picked);

} // namespace HeadPhotoPicker
