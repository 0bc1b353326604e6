#pragma once

#include <QString>

// The area chosen in the registration's picker (province, city, district).
struct SearchData
{
    QString state;
    QString city;
    QString district;
    QString street;
    double latitude = 0;
    double longitude = 0;
};
