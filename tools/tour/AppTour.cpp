#include "AppTour.h"

namespace AppTour {

namespace {
std::vector<Stop> &registry()
{
    static std::vector<Stop> list;
    return list;
}
} // namespace

bool addStop(Stop stop)
{
    registry().push_back(std::move(stop));
    return true;
}

const std::vector<Stop> &stops()
{
    return registry();
}

} // namespace AppTour
