#include "service/SchoolAddress.h"
