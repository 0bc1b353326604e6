#pragma once

namespace platform {

// The name of the file layer the message store opens its database through:
// SQLite's own, except that the frames of one commit reach its log of writes
// in one write instead of two for each page. Registered on first use; null
// when it cannot be, and the store then opens through SQLite's own layer.
[[nodiscard]] const char *imStoreFileLayer();

} // namespace platform
