#include "service/OCSampleClassModel.h"
