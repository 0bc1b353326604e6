#pragma once

#include <cstdint>
#include <string>

class QImage;

// Pictures for the demo, painted here (nothing is downloaded): simple
// portraits and a landscape, as JPEG bytes. The same seed gives the same picture.
namespace demophotos {

enum class Person { Woman, Man, Girl, Boy };

[[nodiscard]] std::string portrait(Person person, std::uint32_t seed, int size = 240);
[[nodiscard]] std::string landscape(std::uint32_t seed, int width = 750, int height = 1134);
[[nodiscard]] std::string banner(std::uint32_t seed, int width = 640, int height = 320);
// Any painted picture as JPEG bytes.
[[nodiscard]] std::string jpeg(const QImage &image, int quality = 85);

} // namespace demophotos
