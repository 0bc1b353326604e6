#include "platform/kits/push/PushKit.h"
