#include "service/TCHttpDownloadTask.h"
