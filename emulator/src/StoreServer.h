#pragma once

#include "HttpService.h"

// The app store's public lookup: "lookup?bundleId=" answers "resultCount" and
// "results" with "bundleId", "version", "releaseNotes", "trackViewUrl".
class StoreServer final : public HttpService
{
public:
    explicit StoreServer(EmulatorState &state);
};
